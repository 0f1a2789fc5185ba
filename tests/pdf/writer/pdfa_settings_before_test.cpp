// What a caller sets before making a document archival belongs to the document as written: each
// setting, made before SetPDFa(true) at every point a caller can make it, is converted (colours),
// left out (scripts, layers, the layers and attachments page modes), or takes the claim away with
// error 5 and its cause. Every file that keeps its claim passes the independent validator
// (PDFBox Preflight).
#include "pdf/writer/Pagora.h"
#include "tests/pdf/writer/pdfa_support.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::ShellQuoted;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Where the setting is made, always before SetPDFa(true).
enum class When {
    kIdle,          // before BeginDoc
    kAfterBeginDoc, // after BeginDoc, before the first page
    kBetweenPages,  // after the first page ended
    kSwitchedOnOff, // set in PDF/A mode, the mode then switched off and on again before BeginDoc
    kSwitchedOffOn, // the mode switched on and off, set, then switched on again before BeginDoc
};

const char* WhenName(When when) {
    switch (when) {
    case When::kIdle:
        return "idle";
    case When::kAfterBeginDoc:
        return "after BeginDoc";
    case When::kBetweenPages:
        return "between pages";
    case When::kSwitchedOnOff:
        return "set in PDF/A mode, then off and on";
    case When::kSwitchedOffOn:
        return "on and off, set, then on";
    }
    return "";
}

struct Setting {
    const char* name;
    std::function<void(Pagora&, const testing_support::TempDir&)> set;
    // The cause the claim is dropped for, by when: empty for a claim kept. Settings made between
    // pages always come after the content began.
    const char* idle_cause = "";
    const char* after_begin_cause = "";
    // Made only while a file is open (it writes an object at once): never idle.
    bool needs_file = false;
    // Refused once the first object is written (error 5, raised).
    bool refused_once_written = false;
};

constexpr const char* kContentBegan = "after the document's content began";
constexpr const char* kEncrypted = "an encrypted document";

// What every page draws: text in the current colours, a filled and stroked shape, rich text in
// the tag "b".
void DrawPage(Pagora& pdf) {
    pdf.SetFont("Times", 12);
    pdf.DrawText(20, 30, "Set before the archive");
    pdf.DrawRect(20, 40, 60, 20, 3);
    pdf.DrawTextRich(20, 70, 80, 20, "Rich <b>tagged</b> words", 1, 0);
}

std::vector<Setting> Settings() {
    std::vector<Setting> settings;
    static const char* const kScriptNames[] = {
        "page open script",  "page close script", "document open script",
        "will close script", "will print script", "will save script",
        "did print script",  "did save script",   "document-level script"};
    for (int event = 0; event <= 8; ++event) {
        settings.push_back({kScriptNames[event], [event](Pagora& pdf, const auto&) {
                                pdf.OnDocEvent(event, "app.alert('x');");
                            }});
    }
    settings.push_back({"layer", [](Pagora& pdf, const auto&) {
                            pdf.BeginLayer("L1");
                            pdf.EndLayer();
                        }});
    settings.push_back({"conditional layer", [](Pagora& pdf, const auto&) {
                            pdf.BeginLayer("L1");
                            pdf.EndLayer();
                            pdf.BeginConditionalLayer("L1", 2);
                            pdf.EndConditionalLayer();
                        }});
    // One colour of each space: CMYK, RGB and grey.
    for (const char* colour : {"@20;30;40;50", "#336699", "%40"}) {
        const std::string c = colour;
        settings.push_back({"fill", [c](Pagora& pdf, const auto&) { pdf.SetColorFill(c); }});
        settings.push_back({"line", [c](Pagora& pdf, const auto&) { pdf.SetColorLine(c); }});
        settings.push_back({"text", [c](Pagora& pdf, const auto&) { pdf.SetColorText(c); }});
        settings.push_back({"tag", [c](Pagora& pdf, const auto&) {
                                pdf.SetTextTag("b", "Arial", 0, 1, 0, c, c);
                            }});
    }
    // A gradient is an object of its own: it needs the open file, and is written at once.
    settings.push_back({"gradient",
                        [](Pagora& pdf, const auto&) {
                            pdf.AddGradient("Fade", 0, "@0;0;0;0", "@0;0;100;0", 0, 0, 100, 0);
                            pdf.SetColorFill("Fade|@0;100;0;0");
                        },
                        "", kContentBegan, true});
    for (const int mode : {8, 16, 8 + 0x20 + 0x4000, 2, 1}) {
        settings.push_back(
            {"page mode", [mode](Pagora& pdf, const auto&) { pdf.SetViewerPreferences(mode); }});
    }
    // A font is written when it is first chosen or added.
    settings.push_back({"standard font", [](Pagora& pdf, const auto&) { pdf.SetFont("Arial"); }, "",
                        kContentBegan, true});
    settings.push_back({"TrueType font, not embedded",
                        [](Pagora& pdf, const auto&) {
                            pdf.SetFont(pdf.AddFont(kDejaVuSans, "Dejavu", false, 0), 12);
                        },
                        "", kContentBegan, true});
    settings.push_back({"attachment",
                        [](Pagora& pdf, const testing_support::TempDir& dir) {
                            const std::string file = dir.File("notes.txt");
                            testing_support::WriteFileBytes(file, "Notes\n");
                            pdf.AddAttach(file);
                        },
                        "", kContentBegan, true});
    settings.push_back({"protection",
                        [](Pagora& pdf, const auto&) { pdf.SetProtection(4, "owner", ""); },
                        kEncrypted, kEncrypted, false, true});
    settings.push_back(
        {"LZW compression", [](Pagora& pdf, const auto&) { pdf.SetCompression(4, 4, 4); }});
    settings.push_back(
        {"deflate and ASCII85", [](Pagora& pdf, const auto&) { pdf.SetCompression(2 + 8, 2, 2); }});
    return settings;
}

// Writes the document with the setting made at that point; gives back its path.
std::string WriteDocument(const Setting& setting, When when, const testing_support::TempDir& dir,
                          const std::string& path) {
    Pagora pdf(testing_support::MakeFixedHost());
    const auto set = [&] {
        try {
            setting.set(pdf, dir);
        } catch (const pagora::PdfError& error) {
            if (!setting.refused_once_written || when != When::kBetweenPages)
                ADD_FAILURE() << "the setting was refused: " << error.Description();
        }
    };
    if (when == When::kIdle) set();
    if (when == When::kSwitchedOnOff) {
        pdf.SetPDFa(true);
        set();
        pdf.SetPDFa(false);
    }
    if (when == When::kSwitchedOffOn) {
        pdf.SetPDFa(true);
        pdf.SetPDFa(false);
        set();
    }
    if (when == When::kIdle || when == When::kSwitchedOnOff || when == When::kSwitchedOffOn)
        pdf.SetPDFa(true);
    pdf.BeginDoc(path);
    if (when == When::kAfterBeginDoc) {
        set();
        pdf.SetPDFa(true);
    }
    pdf.BeginPage();
    DrawPage(pdf);
    if (when == When::kBetweenPages) {
        pdf.EndPage();
        set();
        pdf.SetPDFa(true);
        pdf.BeginPage();
        DrawPage(pdf);
    }
    pdf.BeginPage();
    DrawPage(pdf);
    pdf.EndDoc();
    return std::to_string(pdf.ErrNumber()) + "|" + pdf.ErrSource() + "|" + pdf.ErrDescription();
}

KERBOLT_TEST_LABEL(oracle, "PdfaSettingsBefore.*");
TEST(PdfaSettingsBefore, EverySettingIsJudgedAsTheDocumentWritesIt) {
    testing_support::TempDir dir;
    std::vector<std::string> kept;
    std::vector<std::string> kept_names;
    std::unordered_set<std::string> distinct;
    int written = 0;
    for (const Setting& setting : Settings()) {
        for (const When when : {When::kIdle, When::kAfterBeginDoc, When::kBetweenPages,
                                When::kSwitchedOnOff, When::kSwitchedOffOn}) {
            if (setting.needs_file && when != When::kAfterBeginDoc && when != When::kBetweenPages)
                continue;
            const std::string name = std::string(setting.name) + ", " + WhenName(when);
            SCOPED_TRACE(name);
            const std::string path = dir.File("set-" + std::to_string(++written) + ".pdf");
            const std::string error = WriteDocument(setting, when, dir, path);
            std::string cause = when == When::kAfterBeginDoc  ? setting.after_begin_cause
                                : when == When::kBetweenPages ? kContentBegan
                                                              : setting.idle_cause;
            // The metadata goes out unfiltered, and a protected file keeps no claim.
            const std::string bytes = testing_support::ReadFileBytes(path);
            const bool claims = bytes.find("pdfaid:part") != std::string::npos ||
                                bytes.find("GTS_PDFA1") != std::string::npos;
            if (cause.empty()) {
                EXPECT_EQ(error, "0||") << path;
                EXPECT_TRUE(claims) << path;
                // Files alike are judged once: most settings left out write the same bytes.
                if (distinct.insert(bytes).second) {
                    kept.push_back(path);
                    kept_names.push_back(name);
                }
                continue;
            }
            const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
            EXPECT_EQ(check.status, 0) << check.out;
            EXPECT_EQ(error.substr(0, 2), "5|") << error;
            EXPECT_NE(error.find("PDF/A"), std::string::npos) << error;
            EXPECT_NE(error.find(cause), std::string::npos) << error;
            EXPECT_FALSE(claims) << path;
        }
    }
    const auto verdicts = writer_test::PreflightVerdicts(kept, dir.Path().string());
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE(verdicts[i].first) << kept_names[i] << ": " << kept[i] << "\n"
                                       << verdicts[i].second;
}

// What the archival file holds of the settings left out or converted, read from the file.
TEST(PdfaSettingsBefore, WhatIsLeftOutIsNotInTheFileAndColoursAreRgb) {
    testing_support::TempDir dir;
    const std::string path = dir.File("before.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.OnDocEvent(2, "app.alert('open');");
    pdf.OnDocEvent(4, "app.alert('print');");
    pdf.OnDocEvent(8, "var x = 1;");
    pdf.BeginLayer("L1");
    pdf.EndLayer();
    pdf.SetViewerPreferences(8);
    pdf.SetColorFill("@0;100;100;0");
    pdf.SetColorLine("@100;0;0;0");
    pdf.SetPDFa(true);
    pdf.BeginDoc(path);
    pdf.BeginPage();
    pdf.DrawRect(20, 40, 60, 20, 3);
    pdf.EndDoc();
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    const std::string qdf = dir.File("before.qdf");
    RunCommand("qpdf --qdf --object-streams=disable " + ShellQuoted(path) + " " + ShellQuoted(qdf));
    const std::string bytes = testing_support::ReadFileBytes(qdf);
    for (const char* absent :
         {"JavaScript", "OpenAction", "/AA", "OCProperties", "/OCG", "/PageMode", " k\n", " K\n"}) {
        EXPECT_EQ(bytes.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(bytes.find("1 0 0 rg"), std::string::npos);
    EXPECT_NE(bytes.find("0 1 1 RG"), std::string::npos);
    EXPECT_EQ(testing_support::ReadFileBytes(path).substr(0, 8), "%PDF-1.4");
}

} // namespace
