// The archival gate: whatever public operations a document used, a file that keeps its PDF/A
// claim passes an independent validator (PDFBox Preflight); one that cannot has lost the claim,
// EndDoc recorded error 5 naming PDF/A and the cause, and the file is still a clean PDF.
#include "pdf/writer/Pagora.h"
#include "tests/pdf/fonts/truetype_builder.h"
#include "tests/pdf/writer/pdfa_support.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::ShellQuoted;

const std::string kLong(70000, 'x');
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The folder of the case being written, which takes the fonts it builds.
const testing_support::TempDir* case_folder = nullptr;

// A TrueType file named `name` whose Unicode map reaches glyphs 1, 2, ... from the code points
// first to last and no others, written into the case's folder.
std::string FontCovering(const std::string& name, std::uint16_t first, std::uint16_t last) {
    font_test::BuiltFont font;
    font.segments = {{first, last, static_cast<std::int16_t>(1 - first)}};
    const std::size_t glyphs = last - first + 2u;
    font.advances.assign(glyphs, 600);
    font.glyphs.assign(glyphs, font_test::BuiltFont::Glyph{1, {0, 0, 500, 700}});
    font.glyphs[0] = std::nullopt;
    font.names = {{3, 1, 1033, 4, name}};
    const std::string path = case_folder->File(name + ".ttf");
    testing_support::WriteFileBytes(path, font.Build());
    return path;
}

// Selects a font added from the file in a charset.
void UseFont(Pagora& pdf, const std::string& file, int charset) {
    pdf.SetFont(pdf.AddFont(file, "", true, charset), 12, 0, charset);
}

// Draws within `levels` nested spaces, each one "q" in the content.
void InSpaces(Pagora& pdf, int levels, void (*draw)(Pagora&)) {
    for (int i = 0; i < levels; ++i)
        pdf.BeginSpace(1, 1);
    draw(pdf);
    for (int i = 0; i < levels; ++i)
        pdf.EndSpace();
}

void Rect(Pagora& pdf) {
    pdf.DrawRect(0, 0, 10, 10, 4);
}

// A picture, which the page paints in a state of its own.
void Picture(Pagora& pdf) {
    pdf.AddImagePattern("dot", 1, 1, {200, 30, 30}, {});
    pdf.DrawImage("DOT", 0, 0, 10, 10);
}

// A drawing file, likewise painted in a state of its own.
void Drawing(Pagora& pdf) {
    const std::string path = case_folder->File("square.eps");
    testing_support::WriteFileBytes(path, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                          "%%EndComments\n0 0 m\n10 0 l\n10 10 l\nf\n"
                                          "%%PageTrailer\nshowpage\n%%EOF\n");
    pdf.DrawImage(path, 0, 0, 10, 10);
}

// An object holding 20 levels around a rectangle, painted where the object is painted.
void DeepObject(Pagora& pdf) {
    pdf.BeginObject("Deep");
    InSpaces(pdf, 20, Rect);
    pdf.EndObject();
}

// The same with a gradient, so that painted where the page's content moved (as each space of
// InSpaces moves it) it is painted as a copy of its own, which counts as the object.
void DeepObjectWithAGradient(Pagora& pdf) {
    pdf.AddGradient("Glow", 1, "#FFFF00", "#0000FF", 5, 5, 5, 5, 0, 10);
    pdf.BeginObject("Deep");
    pdf.SetColorFill("Glow");
    InSpaces(pdf, 20, Rect);
    pdf.EndObject();
}

// An object holding 10 levels around the object of 10 levels "Ten" (not yet recorded).
void TwoDeepObjects(Pagora& pdf) {
    pdf.BeginObject("Ten");
    InSpaces(pdf, 10, Rect);
    pdf.EndObject();
    pdf.BeginObject("Outer");
    InSpaces(pdf, 10, [](Pagora& p) { p.DrawObject("Ten"); });
    pdf.EndObject();
}

struct Case {
    const char* name;
    void (*draw)(Pagora&);
    // Empty: the file conforms and keeps its claim. Else a word of the cause EndDoc names.
    const char* cause = "";
    void (*before)(Pagora&) = nullptr;
};

const Case kCases[] = {
    // Implementation limits: strings, names, arrays, dictionaries, reals, nesting.
    {"long_title", [](Pagora& pdf) { pdf.DrawText(10, 20, "Title"); }, "string",
     [](Pagora& pdf) { pdf.SetDocProperty(kLong); }},
    {"long_note",
     [](Pagora& pdf) {
         pdf.SetFont("Arial", 10);
         pdf.DrawNote(kLong, 10, 10, 100, 40);
     },
     "string"},
    {"long_text_line",
     [](Pagora& pdf) {
         pdf.SetFont("Arial", 1);
         pdf.DrawText(10, 20, kLong);
     },
     "string"},
    {"long_link_address",
     [](Pagora& pdf) {
         pdf.DrawRect(10, 10, 20, 20, 4);
         pdf.LinkTo("https://example.org/" + kLong);
     },
     "string"},
    {"long_bookmark", [](Pagora& pdf) { pdf.AddBookmark(kLong, 1); }, "string"},
    {"long_object_alias",
     [](Pagora& pdf) {
         const std::string alias(130, 'O');
         pdf.BeginObject(alias);
         pdf.DrawRect(10, 10, 20, 20, 4);
         pdf.EndObject();
         pdf.DrawObject(alias);
     },
     "name"},
    {"many_destinations",
     [](Pagora& pdf) {
         for (int i = 0; i < 4100; ++i)
             pdf.DefineRef("ref" + std::to_string(i), 0, 10, 10);
     },
     "dictionary"},
    {"far_coordinate", [](Pagora& pdf) { pdf.DrawLine(10, 10, 40000.5f, 20); }, "real"},
    // A page past one piece is judged whole, the part already moved out of memory included.
    {"far_coordinate_on_a_page_past_one_piece",
     [](Pagora& pdf) {
         pdf.DrawLine(10, 10, 40000.5f, 20);
         for (int i = 0; i < 40000; ++i)
             pdf.DrawText(10, 20, "line");
     },
     "real"},
    // The page size is written after the metadata packet: the claim there is blanked out.
    {"wide_paper", [](Pagora& pdf) { pdf.DrawText(10, 20, "Wide"); }, "real",
     [](Pagora& pdf) { pdf.SetPaperSize(255, 40000.5f, 200); }},
    {"deep_spaces",
     [](Pagora& pdf) {
         for (int i = 0; i < 40; ++i)
             pdf.BeginSpace(1, 1);
         pdf.DrawRect(0, 0, 10, 10, 4);
         for (int i = 0; i < 40; ++i)
             pdf.EndSpace();
     },
     "nested"},
    // A reader counts the initial state with those saved: 27 levels of "q" at most, those the
    // library adds around pictures, drawings and objects included, and a form's levels added to
    // those open where it is painted.
    {"spaces_27", [](Pagora& pdf) { InSpaces(pdf, 27, Rect); }},
    {"spaces_28", [](Pagora& pdf) { InSpaces(pdf, 28, Rect); }, "nested"},
    {"picture_in_spaces_26", [](Pagora& pdf) { InSpaces(pdf, 26, Picture); }},
    {"picture_in_spaces_27", [](Pagora& pdf) { InSpaces(pdf, 27, Picture); }, "nested"},
    {"drawing_in_spaces_26", [](Pagora& pdf) { InSpaces(pdf, 26, Drawing); }},
    {"drawing_in_spaces_27", [](Pagora& pdf) { InSpaces(pdf, 27, Drawing); }, "nested"},
    {"object_in_spaces_26",
     [](Pagora& pdf) {
         pdf.BeginObject("Flat");
         Rect(pdf);
         pdf.EndObject();
         InSpaces(pdf, 26, [](Pagora& p) { p.DrawObject("Flat"); });
     }},
    {"object_in_spaces_27",
     [](Pagora& pdf) {
         pdf.BeginObject("Flat");
         Rect(pdf);
         pdf.EndObject();
         InSpaces(pdf, 27, [](Pagora& p) { p.DrawObject("Flat"); });
     },
     "nested"},
    {"deep_object_in_spaces_6",
     [](Pagora& pdf) {
         DeepObject(pdf);
         InSpaces(pdf, 6, [](Pagora& p) { p.DrawObject("Deep"); });
     }},
    {"deep_object_in_spaces_7",
     [](Pagora& pdf) {
         DeepObject(pdf);
         InSpaces(pdf, 7, [](Pagora& p) { p.DrawObject("Deep"); });
     },
     "nested"},
    {"deep_object_in_spaces_20",
     [](Pagora& pdf) {
         DeepObject(pdf);
         InSpaces(pdf, 20, [](Pagora& p) { p.DrawObject("Deep"); });
     },
     "nested"},
    // Painted before it is recorded: its levels are counted when the document ends.
    {"deep_object_painted_first_in_spaces_7",
     [](Pagora& pdf) {
         InSpaces(pdf, 7, [](Pagora& p) { p.DrawObject("Deep"); });
         DeepObject(pdf);
     },
     "nested"},
    {"deep_copy_in_spaces_6",
     [](Pagora& pdf) {
         DeepObjectWithAGradient(pdf);
         InSpaces(pdf, 6, [](Pagora& p) { p.DrawObject("Deep"); });
     }},
    {"deep_copy_in_spaces_7",
     [](Pagora& pdf) {
         DeepObjectWithAGradient(pdf);
         InSpaces(pdf, 7, [](Pagora& p) { p.DrawObject("Deep"); });
     },
     "nested"},
    {"deep_copy_painted_first_in_spaces_7",
     [](Pagora& pdf) {
         InSpaces(pdf, 7, [](Pagora& p) { p.DrawObject("Deep"); });
         DeepObjectWithAGradient(pdf);
     },
     "nested"},
    // 5 + 1 + (10 + 1 + 10): 27; one more level is 28.
    {"object_in_object_in_spaces_5",
     [](Pagora& pdf) {
         TwoDeepObjects(pdf);
         InSpaces(pdf, 5, [](Pagora& p) { p.DrawObject("Outer"); });
     }},
    {"object_in_object_in_spaces_6",
     [](Pagora& pdf) {
         TwoDeepObjects(pdf);
         InSpaces(pdf, 6, [](Pagora& p) { p.DrawObject("Outer"); });
     },
     "nested"},
    // A tiling cell is painted by the reader on its own: its levels start from none.
    {"deep_object_in_a_cell",
     [](Pagora& pdf) {
         DeepObject(pdf);
         pdf.BeginTiling("Cells", 0, 0, 20, 20, 20, 20);
         InSpaces(pdf, 5, [](Pagora& p) { p.DrawObject("Deep"); });
         pdf.EndTiling();
         pdf.SetColorFill("Cells");
         pdf.DrawRect(0, 0, 100, 100, 5);
     }},
    {"shallow_spaces",
     [](Pagora& pdf) {
         for (int i = 0; i < 20; ++i)
             pdf.BeginSpace(1, 1);
         pdf.DrawRect(0, 0, 10, 10, 4);
         for (int i = 0; i < 20; ++i)
             pdf.EndSpace();
     }},
    {"long_but_allowed_note",
     [](Pagora& pdf) {
         pdf.SetFont("Arial", 10);
         pdf.DrawNote(std::string(60000, 'n'), 10, 10, 100, 40);
     }},
    // Bytes a charset leaves undefined, and control characters, have no glyph to draw.
    {"undefined_western_byte",
     [](Pagora& pdf) {
         pdf.DrawText(10, 20,
                      "A\x81"
                      "B");
     },
     "glyph"},
    {"delete_byte", [](Pagora& pdf) { pdf.DrawText(10, 20, "A\x7F"); }, "glyph"},
    {"undefined_greek_byte",
     [](Pagora& pdf) {
         pdf.SetFont("Times", 12, 1, 161);
         pdf.DrawText(10, 20, "\xE1\xAA");
     },
     "glyph"},
    {"undefined_cyrillic_byte",
     [](Pagora& pdf) {
         pdf.SetFont("Courier", 12, 2, 204);
         pdf.DrawTextBox(10, 20, 100, 40, "\xC0\x98\xC1", 0, 0);
     },
     "glyph"},
    // Form fields show their values, options and captions in their appearances, which hold the
    // text to the same rule.
    {"field_value_with_a_control_byte",
     [](Pagora& pdf) {
         pdf.DrawField("f", 0, 10, 20, 60, 12,
                       "A\x01"
                       "B");
     },
     "glyph"},
    {"list_option_with_an_undefined_byte",
     [](Pagora& pdf) { pdf.DrawField("l", 2, 10, 20, 60, 30, "one|t\x81o"); }, "glyph"},
    {"push_button_caption_with_an_undefined_byte",
     [](Pagora& pdf) { pdf.DrawField("p", 5, 10, 20, 60, 12, "Go\x8D"); }, "glyph"},
    {"password_field_shows_stars_only",
     [](Pagora& pdf) { pdf.DrawField("pw", 0, 10, 20, 60, 12, "se\x01cret", 0, "", 32); }},
    // A code an added font has no glyph for is drawn as .notdef, wherever the text is drawn.
    {"truetype_symbols_drawn_as_letters",
     [](Pagora& pdf) {
         UseFont(pdf, FontCovering("Card Symbols", 0x2660, 0x2663), 0);
         pdf.DrawText(10, 20, "ABC");
     },
     "no glyph in the font CardSymbols (0x41"},
    {"truetype_without_cyrillic_in_a_text_box",
     [](Pagora& pdf) {
         UseFont(pdf, FontCovering("Latin Capitals", 0x41, 0x5A), 204);
         pdf.DrawTextBox(10, 20, 100, 40, "AB\xC0", 0, 0);
     },
     "no glyph in the font LatinCapitals (0xC0 in the charset 204)"},
    {"truetype_cyrillic_gap_in_rich_text",
     [](Pagora& pdf) {
         UseFont(pdf, FontCovering("Cyrillic Part", 0x410, 0x413), 204);
         pdf.DrawTextRich(10, 20, 100, 40, "\xC0\xC1\xC4", 9, 0);
     },
     "no glyph in the font CyrillicPart (0xC4"},
    {"truetype_cyrillic_gap_in_a_field",
     [](Pagora& pdf) {
         UseFont(pdf, FontCovering("Cyrillic Part", 0x410, 0x413), 204);
         pdf.DrawField("f", 0, 10, 20, 60, 12, "\xC0\xC1\xC3");
         pdf.DrawField("c", 3, 10, 40, 60, 12, "\xC0|\xC4", 2);
     },
     "no glyph in the font CyrillicPart (0xC4"},
    {"truetype_with_every_glyph",
     [](Pagora& pdf) {
         UseFont(pdf, kDejaVuSans, 0);
         pdf.DrawText(10, 20, Pagora::FromUtf8("Façade naïve"));
         UseFont(pdf, kDejaVuSans, 204);
         const std::string cyrillic = Pagora::FromUtf8("Привет мир", 204);
         pdf.DrawText(10, 30, cyrillic);
         pdf.DrawTextBox(10, 40, 100, 20, cyrillic, 0, 0);
         pdf.DrawTextRich(10, 60, 100, 20, cyrillic, 9, 0);
         pdf.DrawField("text", 0, 10, 80, 60, 12, cyrillic);
         pdf.DrawField("list", 2, 10, 100, 60, 30, "A|" + cyrillic, 2);
         pdf.DrawField("push", 5, 10, 140, 60, 12, cyrillic);
     }},
    // Properties with CR: the metadata packet keeps them as the information dictionary does.
    {"properties_with_cr", [](Pagora& pdf) { pdf.DrawText(10, 20, "CR"); }, "",
     [](Pagora& pdf) {
         pdf.SetDocProperty("line one\r\nline two", "first\rsecond", "Au\rthor", "Crea\r\ntor",
                            "Pro\rducer", "key\r\nwords\r");
     }},
    // Reusable objects with nothing drawn in them.
    {"empty_object",
     [](Pagora& pdf) {
         pdf.BeginObject("Empty");
         pdf.EndObject();
         pdf.DrawObject("Empty");
     }},
    // Text after a field in an object: the object names the fonts it draws with.
    {"object_with_text_after_a_field",
     [](Pagora& pdf) {
         pdf.BeginObject("Form");
         pdf.DrawField("inside", 1, 10, 10, 12, 12, "true");
         pdf.DrawText(10, 40, "after the field");
         pdf.EndObject();
         pdf.DrawObject("Form");
     }},
    // Containers that paint with patterns and objects name those alone.
    {"patterns_and_objects_in_containers",
     [](Pagora& pdf) {
         pdf.AddGradient("Glow", 1, "#FFFF00", "#0000FF", 60, 60, 60, 60, 0, 50);
         pdf.BeginTiling("Inner", 0, 0, 10, 10, 10, 10);
         pdf.SetColorFill("Glow");
         pdf.DrawRect(0, 0, 10, 10, 5);
         pdf.EndTiling();
         pdf.BeginObject("Holder");
         pdf.BeginTiling("Outer", 0, 0, 20, 20, 20, 20);
         pdf.SetColorFill("Inner");
         pdf.DrawRect(0, 0, 20, 20, 5);
         pdf.EndTiling();
         pdf.SetColorFill("Outer");
         pdf.DrawRect(10, 10, 100, 100, 5);
         pdf.EndObject();
         pdf.BeginObject("Top");
         pdf.DrawObject("Holder");
         pdf.SetColorFill("Glow");
         pdf.DrawRect(120, 10, 100, 100, 5);
         pdf.EndObject();
         pdf.DrawObject("Top");
     }},
    {"object_with_only_a_field",
     [](Pagora& pdf) {
         pdf.SetFont("Arial", 10);
         pdf.BeginObject("Form");
         pdf.DrawField("inside", 0, 10, 10, 50, 10, "value");
         pdf.EndObject();
         pdf.DrawObject("Form");
     }},
};

KERBOLT_TEST_LABEL(oracle, "PdfaLimits.*");
class PdfaLimits : public ::testing::Test {
protected:
    // The document a case draws, written as an archival one; the recorded error is kept.
    std::string Write(const std::string& name, void (*draw)(Pagora&), void (*before)(Pagora&),
                      int& error, std::string& source, std::string& description) {
        const std::string path = dir_.File(name + ".pdf");
        case_folder = &dir_;
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.SetPDFa(true);
        if (before != nullptr) before(pdf);
        pdf.BeginDoc(path);
        pdf.BeginPage();
        pdf.SetFont("Arial", 10);
        try {
            draw(pdf);
            pdf.EndDoc();
        } catch (const pagora::PdfError& raised) {
            ADD_FAILURE() << name << ": " << raised.Source() << ": " << raised.Description();
        }
        error = pdf.ErrNumber();
        source = pdf.ErrSource();
        description = pdf.ErrDescription();
        return path;
    }

    // qpdf finds the file clean, and poppler reads it (an ordinary PDF may hold what it warns
    // about, such as a long name).
    static void ExpectReadable(const std::string& path) {
        const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
        const auto info = RunCommand("pdfinfo " + ShellQuoted(path) + " 2>&1");
        EXPECT_EQ(info.status, 0) << info.out;
    }

    void ExpectArchival(const std::vector<std::string>& paths) {
        const auto verdicts = writer_test::PreflightVerdicts(paths, dir_.Path().string());
        for (std::size_t i = 0; i < verdicts.size(); ++i)
            EXPECT_TRUE(verdicts[i].first) << paths[i] << "\n" << verdicts[i].second;
    }

    testing_support::TempDir dir_;
};

TEST_F(PdfaLimits, EveryCauseConformsOrDropsTheClaimWithItsReason) {
    std::vector<std::string> kept;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int error = 0;
        std::string source, description;
        const std::string path = Write(c.name, c.draw, c.before, error, source, description);
        ExpectReadable(path);
        if (std::string(c.cause).empty()) {
            EXPECT_EQ(error, 0) << source << ": " << description;
            EXPECT_TRUE(writer_test::ClaimsPdfa(path, dir_.Path().string()));
            kept.push_back(path);
            continue;
        }
        EXPECT_EQ(error, 5);
        EXPECT_EQ(source, "Pagora.EndDoc");
        EXPECT_NE(description.find("PDF/A"), std::string::npos) << description;
        EXPECT_NE(description.find(c.cause), std::string::npos) << description;
        EXPECT_FALSE(writer_test::ClaimsPdfa(path, dir_.Path().string()));
    }
    ExpectArchival(kept);
}

// The most entries one array of an archival document may hold; one more shows what is done past it.
constexpr int kArrayLimit = 8191;

// A document of more pages than one array may list keeps its claim: the page tree is balanced.
// Every page is there, in order, and each one's content is its own.
TEST_F(PdfaLimits, PagesPastOneArrayStayArchival) {
    int error = 0;
    std::string source, description;
    const std::string path = Write(
        "pages",
        [](Pagora& pdf) {
            pdf.SetFont("Arial", 12);
            for (int page = 1; page <= kArrayLimit + 2; ++page) {
                if (page > 1) pdf.BeginPage();
                pdf.DrawText(20, 40, "Page " + std::to_string(page));
            }
        },
        nullptr, error, source, description);
    EXPECT_EQ(error, 0) << source << ": " << description;
    ExpectReadable(path);
    const auto info = RunCommand("pdfinfo " + ShellQuoted(path) + " 2>&1");
    EXPECT_NE(info.out.find("Pages:           8193"), std::string::npos) << info.out;
    for (const int page : {1, kArrayLimit, kArrayLimit + 1, kArrayLimit + 2}) {
        const auto text = RunCommand("pdftotext -f " + std::to_string(page) + " -l " +
                                     std::to_string(page) + " " + ShellQuoted(path) + " - 2>&1");
        EXPECT_NE(text.out.find("Page " + std::to_string(page) + "\n"), std::string::npos)
            << page << ": " << text.out;
    }
    ExpectArchival({path});
}

// A document of more fields than one array may list keeps its claim: the fields past the first
// array hang under groups without a name, so every field keeps its own name.
TEST_F(PdfaLimits, FieldsPastOneArrayStayArchival) {
    int error = 0;
    std::string source, description;
    const std::string path = Write(
        "fields",
        [](Pagora& pdf) {
            pdf.SetFont("Arial", 8);
            // Three hundred small fields a page keep the pages, and the work, few.
            for (int field = 0; field < kArrayLimit + 2; ++field) {
                if (field > 0 && field % 300 == 0) pdf.BeginPage();
                const float x = 10 + 65.0f * static_cast<float>(field % 300 / 100);
                const float y = 10 + 7.0f * static_cast<float>(field % 100);
                pdf.DrawField("f" + std::to_string(field), 0, x, y, 60, 6,
                              "v" + std::to_string(field));
            }
        },
        nullptr, error, source, description);
    EXPECT_EQ(error, 0) << source << ": " << description;
    ExpectReadable(path);
    // pikepdf walks the field tree: every field is reached once, under its own full name.
    const std::string script =
        "import pikepdf,sys\n"
        "pdf=pikepdf.open(sys.argv[1])\n"
        "names=[]\n"
        "def walk(f,prefix):\n"
        "    name=prefix\n"
        "    if '/T' in f: name=(prefix+'.' if prefix else '')+str(f.T)\n"
        "    if '/Kids' in f:\n"
        "        for k in f.Kids: walk(k,name)\n"
        "    else: names.append(name)\n"
        "for f in pdf.Root.AcroForm.Fields: walk(f,'')\n"
        "print(len(names),len(set(names)),max(len(pdf.Root.AcroForm.Fields),0))\n"
        "print(all(n=='f%d'%i for i,n in enumerate(sorted(names,key=lambda n:int(n[1:])))))\n";
    const std::string script_file = dir_.File("fields.py");
    testing_support::WriteFileBytes(script_file, script);
    const auto walked = RunCommand("/usr/bin/python3 " + ShellQuoted(script_file) + " " +
                                   ShellQuoted(path) + " 2>&1");
    EXPECT_EQ(walked.out, "8193 8193 8191\nTrue\n");
    ExpectArchival({path});
}

} // namespace
