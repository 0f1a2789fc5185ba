// A failure met in a routine every operation shares (the writer of the document's file, the
// temporary files) is told under the operation the caller called, whether it raises its errors or
// records them: the routine's own name never reaches the caller.
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/support/fixed_host.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The document's file is replaced by the full device, which only Linux has.
#ifndef _WIN32
namespace {

using pagora::Pagora;

// What a test document can use: a picture, a file to attach, a document to import a page from.
struct Inputs {
    std::string picture;
    std::string attached;
    std::string source;
    std::string font;
};

struct Case {
    const char* operation;
    // What runs before the document's file fills up, on an open page.
    std::function<void(Pagora&, const Inputs&)> before;
    // The operation named, which writes to the file.
    std::function<void(Pagora&, const Inputs&)> call;
};

void Nothing(Pagora&, const Inputs&) {}

// TMPDIR set to a folder for as long as it lives.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& folder) {
        const char* saved = std::getenv("TMPDIR");
        had_ = saved != nullptr;
        if (had_) saved_ = saved;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        if (had_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    std::string saved_;
    bool had_ = false;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"EndPage", [](Pagora& pdf, const Inputs&) { pdf.DrawLine(10, 10, 90, 90); },
         [](Pagora& pdf, const Inputs&) { pdf.EndPage(); }},
        {"BeginPage", [](Pagora& pdf, const Inputs&) { pdf.DrawLine(10, 10, 90, 90); },
         [](Pagora& pdf, const Inputs&) { pdf.BeginPage(); }},
        {"EndDoc", Nothing, [](Pagora& pdf, const Inputs&) { pdf.EndDoc(); }},
        {"BeginOnPage", Nothing, [](Pagora& pdf, const Inputs&) { pdf.BeginOnPage(1); }},
        {"DrawImage", Nothing,
         [](Pagora& pdf, const Inputs& in) { pdf.DrawImage(in.picture, 10, 10, 20, 20); }},
        {"AddImagePattern", Nothing,
         [](Pagora& pdf, const Inputs&) {
             pdf.AddImagePattern("pic", 2, 2, std::vector<std::uint8_t>(12, 128), {});
         }},
        {"EndObject", [](Pagora& pdf, const Inputs&) { pdf.BeginObject("obj"); },
         [](Pagora& pdf, const Inputs&) { pdf.EndObject(); }},
        {"EndTiling",
         [](Pagora& pdf, const Inputs&) { pdf.BeginTiling("cell", 0, 0, 10, 10, 10, 10); },
         [](Pagora& pdf, const Inputs&) { pdf.EndTiling(); }},
        {"AddGradient", Nothing,
         [](Pagora& pdf, const Inputs&) {
             pdf.AddGradient("shade", 0, "#FF0000", "#0000FF", 0, 0, 10, 10);
         }},
        {"AddAttach", Nothing, [](Pagora& pdf, const Inputs& in) { pdf.AddAttach(in.attached); }},
        {"DrawPlaceHolder", Nothing,
         [](Pagora& pdf, const Inputs& in) {
             std::string content = in.attached;
             pdf.DrawPlaceHolder(content, 512, 10, 10, 10, 10);
         }},
        {"DrawNote", Nothing,
         [](Pagora& pdf, const Inputs&) { pdf.DrawNote("note", 10, 10, 50, 20); }},
        {"LinkTo", Nothing,
         [](Pagora& pdf, const Inputs&) { pdf.LinkTo("http://example.invalid/"); }},
        {"DrawField", Nothing,
         [](Pagora& pdf, const Inputs&) { pdf.DrawField("name", 0, 10, 10, 50, 20, "value"); }},
        {"AddFont", Nothing, [](Pagora& pdf, const Inputs& in) { pdf.AddFont(in.font, "f"); }},
        {"SetFont", Nothing, [](Pagora& pdf, const Inputs&) { pdf.SetFont("Arial", 12); }},
        {"ImportPage", Nothing,
         [](Pagora& pdf, const Inputs& in) { pdf.ImportPage(in.source, 1, 10, 10, 50, 50); }},
    };
    return cases;
}

class OperationNames : public ::testing::Test {
protected:
    void SetUp() override {
        inputs_.picture = dir_.File("picture.png");
        const std::vector<std::uint8_t> png =
            testing_support::PngFile(2, 2, 0, {0, 10, 200, 0, 200, 10});
        testing_support::WriteFileBytes(inputs_.picture, std::string(png.begin(), png.end()));
        inputs_.attached = dir_.File("notes.txt");
        testing_support::WriteFileBytes(inputs_.attached, "notes\n");
        inputs_.source = dir_.File("source.pdf");
        Pagora source(testing_support::MakeFixedHost());
        source.BeginDoc(inputs_.source);
        source.BeginPage();
        source.DrawLine(10, 10, 50, 50);
        source.EndDoc();
        inputs_.font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    }

    // A document with a page open, on which `c` is about to be called.
    void Open(Pagora& pdf, const Case& c) const {
        pdf.BeginDoc(dir_.File(std::string(c.operation) + ".pdf"));
        pdf.BeginPage();
        c.before(pdf, inputs_);
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    }

    // The failure a call meets as the caller meets it: what it raised, else what it recorded;
    // number 0 when it met none.
    struct Met {
        std::string source;
        int number = 0;
        std::string description;
    };
    Met Call(Pagora& pdf, const Case& c) const {
        try {
            c.call(pdf, inputs_);
        } catch (const pagora::PdfError& error) {
            return {error.Source(), error.Number(), error.Description()};
        }
        if (pdf.ErrNumber() == 0) return {};
        return {pdf.ErrSource(), pdf.ErrNumber(), pdf.ErrDescription()};
    }

    testing_support::TempDir dir_;
    Inputs inputs_;
};

const Case& CaseOf(std::string_view operation) {
    const auto c = std::find_if(Cases().begin(), Cases().end(),
                                [&](const Case& each) { return each.operation == operation; });
    if (c == Cases().end()) throw std::logic_error("no case of " + std::string(operation));
    return *c;
}

// From here every byte written to the document's file fails at once, not at the next flush of a
// buffer.
void FillTheFile(Pagora& pdf) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    pagora::detail::StateOf(pdf).writer.output.reset(full);
}

// Every operation that writes to the document's file, the file full from the operation's first
// byte on: the caller meets 61 under that operation, raised or recorded, never under the routine
// that met it.
KERBOLT_LINUX_ONLY("OperationNames.*");
TEST_F(OperationNames, AFullDiskIsToldUnderTheOperationCalled) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.operation);
        const std::string named = std::string("Pagora.") + c.operation;
        Pagora pdf(testing_support::MakeFixedHost());
        Open(pdf, c);
        FillTheFile(pdf);
        const Met met = Call(pdf, c);
        EXPECT_EQ(met.source, named);
        EXPECT_EQ(met.number, 61);
        // Recorded as well by the operations that keep a cut file's failure.
        EXPECT_EQ(pdf.ErrNumber() == 0 ? named : pdf.ErrSource(), named);
    }
}

// The operations that code a caller's file through a temporary file, without a temporary folder
// to make it in: the error names the operation, and the folder rather than the caller's file.
TEST_F(OperationNames, AMissingTemporaryFolderIsToldUnderTheOperationAndNamedAsSuch) {
    const TemporaryFolder missing(dir_.File("missing"));
    for (const char* operation : {"AddAttach", "DrawPlaceHolder"}) {
        SCOPED_TRACE(operation);
        Pagora pdf(testing_support::MakeFixedHost());
        Open(pdf, CaseOf(operation));
        const Met met = Call(pdf, CaseOf(operation));
        EXPECT_EQ(met.source, std::string("Pagora.") + operation);
        EXPECT_EQ(met.number, 76);
        EXPECT_EQ(met.description, "Path not found - temporary folder");
    }
}

} // namespace
#endif
