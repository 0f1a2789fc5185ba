// Pages imported into an archival document keep its claim only when the library can vouch for
// them: the source claims the first archival part and every content stream the page brings (its
// own, its forms', tiling patterns', Type 3 glyph procedures') passes the checks the library's
// own content passes. Any other page is still imported; the claim goes with error 5 and the
// cause, and the file stays a clean PDF.
#include "tests/pdf/writer/pdfa_support.h"

#include "pdf/writer/Pagora.h"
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

// Writes variants of a claiming source made by the library: argv[1] the source, argv[2] the
// folder, argv[3] the variant. Each adds to the page what its name says.
const char* const kVariants = R"PY(
import pikepdf, sys
src, folder, variant = sys.argv[1], sys.argv[2], sys.argv[3]
pdf = pikepdf.open(src)
page = pdf.pages[0]
res = page.obj.Resources
def add(kind, name, value):
    if kind not in res:
        res[kind] = pikepdf.Dictionary()
    res[kind][name] = value
def draw(content):
    page.contents_add(pikepdf.Stream(pdf, content), prepend=False)
def stream(data, **keys):
    s = pikepdf.Stream(pdf, data)
    for k, v in keys.items():
        s[pikepdf.Name('/' + k)] = v
    return pdf.make_indirect(s)
def devicen(n):
    names = pikepdf.Array([pikepdf.Name('/C%d' % i) for i in range(n)])
    fn = pikepdf.Dictionary(FunctionType=2, Domain=[0, 1], C0=[0, 0, 0], C1=[1, 1, 1], N=1)
    return pikepdf.Array([pikepdf.Name.DeviceN, names, pikepdf.Name.DeviceRGB, fn])
def profile(version):
    data = bytearray(128)
    data[8] = version
    data[12:16] = b'mntr'; data[16:20] = b'RGB '; data[20:24] = b'XYZ '; data[36:40] = b'acsp'
    return stream(bytes(data), N=3)
def form(content, **keys):
    return stream(content, Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Form,
                  BBox=[0, 0, 10, 10], **keys)
def tiling(content):
    return stream(content, Type=pikepdf.Name.Pattern, PatternType=1, PaintType=1,
                  TilingType=1, BBox=[0, 0, 10, 10], XStep=10, YStep=10,
                  Resources=pikepdf.Dictionary())
def image(space):
    return stream(b'\0' * 9, Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Image, Width=1,
                  Height=1, BitsPerComponent=8, ColorSpace=space)
def type3(proc):
    procs = pikepdf.Dictionary(a=stream(proc))
    font = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type3,
        FontBBox=[0, 0, 1000, 1000], FontMatrix=[0.001, 0, 0, 0.001, 0, 0], CharProcs=procs,
        Encoding=pikepdf.Dictionary(Type=pikepdf.Name.Encoding,
                                    Differences=[97, pikepdf.Name('/a')]),
        FirstChar=97, LastChar=97, Widths=[1000], Resources=pikepdf.Dictionary())
    add('/Font', '/T3', pdf.make_indirect(font))
    draw(b'BT /T3 12 Tf 10 10 Td (a) Tj ET')
deep = b'q ' * 30 + b'0 0 1 1 re f ' + b'Q ' * 30
if variant == 'claiming':
    pass
elif variant == 'not_claiming':
    del pdf.Root.Metadata
elif variant == 'devicen_9_in_sc':
    add('/ColorSpace', '/N9', devicen(9))
    draw(b'/N9 cs 0 0 0 0 0 0 0 0 0 sc 0 0 5 5 re f')
elif variant == 'devicen_8_in_sc':
    add('/ColorSpace', '/N8', devicen(8))
    draw(b'/N8 cs 0 0 0 0 0 0 0 0 sc 0 0 5 5 re f')
elif variant == 'devicen_9_in_an_image':
    add('/XObject', '/Im9', image(devicen(9)))
    draw(b'q 5 0 0 5 0 0 cm /Im9 Do Q')
elif variant == 'icc_4_in_a_space':
    add('/ColorSpace', '/P4', pikepdf.Array([pikepdf.Name.ICCBased, profile(4)]))
    draw(b'/P4 cs 0 0 0 sc 0 0 5 5 re f')
elif variant == 'icc_4_in_an_image':
    add('/XObject', '/Im4', image(pikepdf.Array([pikepdf.Name.ICCBased, profile(4)])))
    draw(b'q 5 0 0 5 0 0 cm /Im4 Do Q')
elif variant == 'icc_4_as_an_indexed_base':
    base = pikepdf.Array([pikepdf.Name.ICCBased, profile(4)])
    add('/ColorSpace', '/X4', pikepdf.Array([pikepdf.Name.Indexed, base, 0, b'\0\0\0']))
    draw(b'/X4 cs 0 sc 0 0 5 5 re f')
elif variant == 'unknown_operator':
    draw(b'1 2 zz 0 0 5 5 re f')
elif variant == 'unknown_operator_in_bx':
    draw(b'BX 1 2 zz EX 0 0 5 5 re f')
elif variant == 'unknown_operator_in_a_form':
    add('/XObject', '/Fz', form(b'1 2 zz 0 0 5 5 re f'))
    draw(b'/Fz Do')
elif variant == 'unknown_operator_in_a_tiling':
    add('/Pattern', '/Tz', tiling(b'1 2 zz 0 0 5 5 re f'))
    draw(b'/Pattern cs /Tz scn 0 0 5 5 re f')
elif variant == 'reference_xobject':
    ref = pikepdf.Dictionary(F=pikepdf.String('other.pdf'), Page=0)
    add('/XObject', '/Fr', form(b'0 0 5 5 re f', Ref=ref))
    draw(b'/Fr Do')
elif variant == 'deep_tiling':
    add('/Pattern', '/Td', tiling(deep))
    draw(b'/Pattern cs /Td scn 0 0 5 5 re f')
elif variant == 'deep_glyph_procedure':
    type3(b'1000 0 0 0 1000 1000 d1 ' + deep)
elif variant == 'large_real_in_a_glyph_procedure':
    type3(b'1000 0 0 0 1000 1000 d1 0 0 m 40000.5 0 l S')
elif variant == 'missing_font':
    draw(b'BT /Nowhere 12 Tf 10 10 Td (x) Tj ET')
pdf.save(folder + '/' + variant + '.pdf', fix_metadata_version=False)
)PY";

struct Case {
    const char* variant;
    const char* cause; // empty: the claim stays
};

const Case kCases[] = {
    {"claiming", ""},
    {"not_claiming", "claims no PDF/A-1"},
    {"devicen_8_in_sc", ""},
    {"devicen_9_in_sc", "more than 8 colourants"},
    {"devicen_9_in_an_image", "more than 8 colourants"},
    {"icc_4_in_a_space", "ICC profile of version 4"},
    {"icc_4_in_an_image", "ICC profile of version 4"},
    {"icc_4_as_an_indexed_base", "ICC profile of version 4"},
    {"unknown_operator", "unknown operator (zz)"},
    {"unknown_operator_in_bx", "unknown operator (zz)"},
    {"unknown_operator_in_a_form", "unknown operator (zz)"},
    {"unknown_operator_in_a_tiling", "unknown operator (zz)"},
    {"reference_xobject", "a reference XObject"},
    {"deep_tiling", "nested more than 28 deep"},
    {"deep_glyph_procedure", "nested more than 28 deep"},
    {"large_real_in_a_glyph_procedure", "32,767"},
    {"missing_font", "a font its resources lack (/Nowhere)"},
};

// A one-page archival source written by the library.
void WriteClaimingSource(const std::string& path) {
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.SetPDFa(true);
    pdf.BeginDoc(path);
    pdf.BeginPage();
    pdf.SetFont("Arial", 14);
    pdf.DrawText(20, 30, "An archived page");
    pdf.SetColorFill("Teal");
    pdf.DrawRect(20, 40, 60, 20, 4);
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
}

KERBOLT_TEST_LABEL(oracle, "PdfaImportedSources.*");
TEST(PdfaImportedSources, ThePageKeepsTheClaimOnlyWhenItsSourceAndContentAreVouchedFor) {
    testing_support::TempDir dir;
    const std::string source = dir.File("source.pdf");
    WriteClaimingSource(source);
    const std::string script = dir.File("variants.py");
    testing_support::WriteFileBytes(script, kVariants);
    std::vector<std::string> kept;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.variant);
        const auto made = RunCommand("/usr/bin/python3 -W ignore " + ShellQuoted(script) + " " +
                                     ShellQuoted(source) + " " + ShellQuoted(dir.Path().string()) +
                                     " " + c.variant + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.out;
        const std::string path = dir.File(std::string("out-") + c.variant + ".pdf");
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.SetPDFa(true);
        pdf.BeginDoc(path);
        pdf.BeginPage();
        pdf.ImportPage(dir.File(std::string(c.variant) + ".pdf"), 1, 10, 10, 100);
        pdf.EndDoc();
        const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
        if (std::string(c.cause).empty()) {
            EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
            EXPECT_TRUE(writer_test::ClaimsPdfa(path, dir.Path().string()));
            kept.push_back(path);
            continue;
        }
        EXPECT_EQ(pdf.ErrNumber(), 5);
        EXPECT_EQ(pdf.ErrSource(), "Pagora.ImportPage");
        EXPECT_NE(pdf.ErrDescription().find("PDF/A"), std::string::npos) << pdf.ErrDescription();
        EXPECT_NE(pdf.ErrDescription().find(c.cause), std::string::npos) << pdf.ErrDescription();
        EXPECT_FALSE(writer_test::ClaimsPdfa(path, dir.Path().string()));
        // The page is still there.
        const auto text = RunCommand("pdftotext " + ShellQuoted(path) + " - 2>&1");
        EXPECT_NE(text.out.find("An archived page"), std::string::npos) << text.out;
    }
    const auto verdicts = writer_test::PreflightVerdicts(kept, dir.Path().string());
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE(verdicts[i].first) << kept[i] << "\n" << verdicts[i].second;
}

} // namespace
