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

#include <filesystem>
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
elif variant in ('icc_4_named_with_escapes', 'icc_named_with_escapes'):
    # A real profile of version 2 (the output intent's), or a header of version 4.
    real = pdf.Root.OutputIntents[0].DestOutputProfile
    add('/ColorSpace', '/P4', pikepdf.Array([pikepdf.Name.ICCBased,
                                             profile(4) if '4' in variant else real]))
    draw(b'/P4 cs 0 0 0 sc 0 0 5 5 re f')
elif variant == 'icc_shorter_than_its_header':
    short = stream(b'\0' * 8 + b'\2', N=3)
    add('/ColorSpace', '/P0', pikepdf.Array([pikepdf.Name.ICCBased, short]))
    draw(b'/P0 cs 0 0 0 sc 0 0 5 5 re f')
elif variant.startswith('levels_'):
    # levels_D: D levels around a rectangle; levels_A_B: a form of B levels painted at A, under
    # its name written with an escape. A second page shares the first one's content.
    levels = [int(n) for n in variant.split('_')[1:]]
    if len(levels) == 1:
        draw(b'q ' * levels[0] + b'0 0 5 5 re f ' + b'Q ' * levels[0])
    else:
        inner = b'q ' * levels[1] + b'0 0 5 5 re f ' + b'Q ' * levels[1]
        add('/XObject', '/Foo', form(inner))
        draw(b'q ' * levels[0] + b'/F#6fo Do ' + b'Q ' * levels[0])
    pdf.pages.append(pdf.pages[0])
elif variant.startswith('font_') or variant.startswith('descriptor_') or \
        variant.startswith('program_'):
    # The page's TrueType font changed in one way: a key of its dictionary, its descriptor or
    # its program's stream left out.
    font = [res.Font[k] for k in res.Font.keys() if res.Font[k].Subtype == pikepdf.Name.TrueType][0]
    where, key = variant.split('_without_')
    target = {'font': font, 'descriptor': font.FontDescriptor,
              'program': font.FontDescriptor.get('/FontFile2')}[where]
    del target[pikepdf.Name('/' + key)]
elif variant == 'truetype_width_of_a_drawn_code':
    # The page draws "A" in its TrueType font: its width made another than the program's.
    font = [res.Font[k] for k in res.Font.keys() if res.Font[k].Subtype == pikepdf.Name.TrueType][0]
    at = ord('A') - int(font.FirstChar)
    font.Widths[at] = float(font.Widths[at]) + 20
elif variant == 'truetype_width_of_a_code_not_drawn':
    font = [res.Font[k] for k in res.Font.keys() if res.Font[k].Subtype == pikepdf.Name.TrueType][0]
    at = ord('Z') - int(font.FirstChar)
    font.Widths[at] = float(font.Widths[at]) + 20
elif variant == 'type3_whole':
    type3(b'1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f')
elif variant == 'type3_widths_disagree':
    type3(b'900 0 0 0 1000 1000 d1 0 0 1000 1000 re f')
elif variant == 'type3_glyph_missing':
    type3(b'1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f')
    res.Font.T3.Encoding.Differences = [97, pikepdf.Name('/b')]
elif variant.startswith('image_with_'):
    key = variant[len('image_with_'):]
    picture = image(pikepdf.Name.DeviceRGB)
    picture[pikepdf.Name('/' + key)] = pikepdf.String('picture.raw') if key == 'F' else \
        pikepdf.Name.FlateDecode
    add('/XObject', '/ImF', picture)
    draw(b'q 5 0 0 5 0 0 cm /ImF Do Q')
elif variant == 'odd_hex_string':
    # Written in place below: no writer of this library writes one.
    add('/ExtGState', '/GSx', pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, LW=1,
                                                 Marker=pikepdf.String('ODDHEXMARK1')))
    draw(b'/GSx gs')
elif variant.startswith('type0_'):
    # A composite font over the page's TrueType program, with the CMap the variant names.
    simple = [res.Font[k] for k in res.Font.keys() if res.Font[k].Subtype == pikepdf.Name.TrueType][0]
    import io
    from fontTools.ttLib import TTFont
    program = TTFont(io.BytesIO(simple.FontDescriptor.FontFile2.read_bytes()))
    glyph = program.getBestCmap()[ord('A')]
    gid = program.getGlyphID(glyph)
    advance = program['hmtx'][glyph][0] * 1000.0 / program['head'].unitsPerEm
    cid = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2,
        BaseFont=simple.BaseFont, FontDescriptor=simple.FontDescriptor,
        CIDToGIDMap=pikepdf.Name.Identity, W=[gid, [advance]],
        CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String('Adobe'),
                                         Ordering=pikepdf.String('Identity'), Supplement=0))
    cmap = variant[len('type0_'):].replace('_', '-')
    font = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0,
        BaseFont=simple.BaseFont, Encoding=pikepdf.Name('/' + cmap),
        DescendantFonts=[pdf.make_indirect(cid)])
    add('/Font', '/T0', pdf.make_indirect(font))
    draw(b'BT /T0 12 Tf 10 10 Td <%04X> Tj ET' % gid)
path = folder + '/' + variant + '.pdf'
pdf.save(path, fix_metadata_version=False, compress_streams=False,
         object_stream_mode=pikepdf.ObjectStreamMode.disable)
if variant == 'odd_hex_string':
    data = open(path, 'rb').read()
    assert data.count(b'(ODDHEXMARK1)') == 1
    open(path, 'wb').write(data.replace(b'(ODDHEXMARK1)', b'<4142434445F>'))
if 'named_with_escapes' in variant:
    # The name as another producer may write it; fix-qdf mends the offsets the longer name moves.
    import subprocess
    qdf = path + '.qdf'
    subprocess.run(['qpdf', '--qdf', '--object-streams=disable', path, qdf])
    data = open(qdf, 'rb').read().replace(b'/ICCBased', b'/ICC#42ased')
    open(qdf, 'wb').write(data)
    fixed = subprocess.run(['fix-qdf', qdf], check=True, capture_output=True).stdout
    open(path, 'wb').write(fixed)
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
    // Profiles found by the names a reader reads, and a profile too short to hold a version.
    {"icc_named_with_escapes", ""},
    {"icc_4_named_with_escapes", "ICC profile of version 4"},
    {"icc_shorter_than_its_header", "ICC profile shorter than its header"},
    // Fonts, pictures and strings in what the page brings, each changed in one way.
    {"descriptor_without_Flags", "a font descriptor without /Flags"},
    {"descriptor_without_FontBBox", "a font descriptor without /FontBBox"},
    {"descriptor_without_FontName", "a font descriptor without /FontName"},
    {"font_without_Widths", "a font without /Widths"},
    {"font_without_FirstChar", "a font without /FirstChar"},
    {"font_without_LastChar", "a font without /LastChar"},
    {"font_without_Encoding", "non-symbolic TrueType font without the WinAnsi or MacRoman"},
    {"program_without_Length1", "a /FontFile2 stream without /Length1"},
    {"truetype_width_of_a_drawn_code", "/Widths disagree with its program (code 65)"},
    {"truetype_width_of_a_code_not_drawn", ""},
    {"type3_whole", ""},
    {"type3_widths_disagree", "/Widths disagree with its glyph procedure of /a"},
    {"type3_glyph_missing", "a Type 3 font without the glyph procedure of /b"},
    {"image_with_F", "a stream whose data lies in another file"},
    {"image_with_FFilter", "a stream whose data lies in another file"},
    {"odd_hex_string", "a hexadecimal string of an odd number of digits"},
    {"type0_Identity_H", ""},
    {"type0_UniGB_UCS2_H", "a composite font with the predefined CMap /UniGB-UCS2-H"},
};

// Writes the variant of the claiming source into the folder.
void MakeVariant(const testing_support::TempDir& dir, const std::string& source,
                 const std::string& variant) {
    const std::string script = dir.File("variants.py");
    if (!std::filesystem::exists(script)) testing_support::WriteFileBytes(script, kVariants);
    const auto made =
        RunCommand("/usr/bin/python3 -W ignore " + ShellQuoted(script) + " " + ShellQuoted(source) +
                   " " + ShellQuoted(dir.Path().string()) + " " + variant + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
}

// The written file is a clean PDF that keeps its claim (empty cause: it joins kept, for the
// validator) or lost it with error 5 from the operation source, naming PDF/A and the cause.
void ExpectVerdict(const Pagora& pdf, const std::string& path, const testing_support::TempDir& dir,
                   const std::string& cause, const std::string& source,
                   std::vector<std::string>& kept) {
    const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    if (cause.empty()) {
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
        EXPECT_TRUE(writer_test::ClaimsPdfa(path, dir.Path().string()));
        kept.push_back(path);
        return;
    }
    EXPECT_EQ(pdf.ErrNumber(), 5);
    EXPECT_EQ(pdf.ErrSource(), source);
    EXPECT_NE(pdf.ErrDescription().find("PDF/A"), std::string::npos) << pdf.ErrDescription();
    EXPECT_NE(pdf.ErrDescription().find(cause), std::string::npos) << pdf.ErrDescription();
    EXPECT_FALSE(writer_test::ClaimsPdfa(path, dir.Path().string()));
}

// The validator passes every file kept.
void ExpectArchival(const std::vector<std::string>& kept, const testing_support::TempDir& dir) {
    const auto verdicts = writer_test::PreflightVerdicts(kept, dir.Path().string());
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE(verdicts[i].first) << kept[i] << "\n" << verdicts[i].second;
}

KERBOLT_TEST_LABEL(oracle, "PdfaImportedSources.*");
TEST(PdfaImportedSources, ThePageKeepsTheClaimOnlyWhenItsSourceAndContentAreVouchedFor) {
    testing_support::TempDir dir;
    const std::string source = dir.File("source.pdf");
    writer_test::WriteClaimingSource(source);
    std::vector<std::string> kept;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.variant);
        MakeVariant(dir, source, c.variant);
        const std::string path = dir.File(std::string("out-") + c.variant + ".pdf");
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.SetPDFa(true);
        pdf.BeginDoc(path);
        pdf.BeginPage();
        pdf.ImportPage(dir.File(std::string(c.variant) + ".pdf"), 1, 10, 10, 100);
        pdf.EndDoc();
        ExpectVerdict(pdf, path, dir, c.cause, "Pagora.ImportPage", kept);
        // A font without its codes' range shows no text to a reader.
        if (std::string(c.cause).empty() || std::string(c.variant).rfind("font_", 0) == 0) continue;
        // The page is still there.
        const auto text = RunCommand("pdftotext " + ShellQuoted(path) + " - 2>&1");
        EXPECT_NE(text.out.find("An archived page"), std::string::npos) << text.out;
    }
    ExpectArchival(kept, dir);
}

// Where an imported page is painted: inside `spaces` nested spaces on the page, or, with
// `object_spaces` set, inside that many spaces in an object that the page paints inside
// `spaces`. A reader counts one stack from the page's own state: every "q" of the page, those
// around an object and an imported page, and the levels of the imported page and its forms.
struct Placing {
    const char* variant;
    int page; // 2: the page sharing page 1's form, page 1 imported first on its own
    int spaces;
    int object_spaces; // -1: painted on the page itself
    const char* cause; // empty: the claim stays
    const char* source = "Pagora.EndDoc";
};

const Placing kPlacings[] = {
    // 16 + 1 + 10: 27 levels of "q" pass; one more is 28.
    {"levels_10", 1, 16, -1, ""},
    {"levels_10", 1, 17, -1, "nested more than 28 deep"},
    {"levels_26", 1, 0, -1, ""},
    {"levels_27", 1, 0, -1, "nested more than 28 deep"},
    // A form of 5 levels painted at 5: the page brings 10.
    {"levels_5_5", 1, 16, -1, ""},
    {"levels_5_5", 1, 17, -1, "nested more than 28 deep"},
    // The page paints a form of 8 levels at 20: past what any placing can hold.
    {"levels_20_8", 1, 0, -1, "nested more than 28 deep", "Pagora.ImportPage"},
    // 7 + 1 + 8 + 1 + 10 in an object; the object's levels add to those where it is painted.
    {"levels_10", 1, 7, 8, ""},
    {"levels_10", 1, 8, 8, "nested more than 28 deep"},
    {"levels_10", 1, 0, 15, ""},
    {"levels_10", 1, 0, 16, "nested more than 28 deep"},
    // A page sharing the form of one imported before brings the same levels.
    {"levels_10", 2, 16, -1, ""},
    {"levels_10", 2, 17, -1, "nested more than 28 deep"},
};

void ImportInSpaces(Pagora& pdf, const std::string& source, int page, int spaces) {
    for (int i = 0; i < spaces; ++i)
        pdf.BeginSpace(1, 1);
    pdf.ImportPage(source, page, 10, 10, 100);
    for (int i = 0; i < spaces; ++i)
        pdf.EndSpace();
}

TEST(PdfaImportedSources, TheLevelsAPageBringsAddToThoseWhereItIsPainted) {
    testing_support::TempDir dir;
    const std::string source = dir.File("source.pdf");
    writer_test::WriteClaimingSource(source);
    std::vector<std::string> kept;
    int written = 0;
    for (const Placing& c : kPlacings) {
        const std::string trace = std::string(c.variant) + " page " + std::to_string(c.page) +
                                  " in " + std::to_string(c.spaces) + " spaces, object " +
                                  std::to_string(c.object_spaces);
        SCOPED_TRACE(trace);
        const std::string variant = dir.File(std::string(c.variant) + ".pdf");
        if (!std::filesystem::exists(variant)) MakeVariant(dir, source, c.variant);
        const std::string path = dir.File("placed-" + std::to_string(++written) + ".pdf");
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.SetPDFa(true);
        pdf.BeginDoc(path);
        pdf.BeginPage();
        if (c.page == 2) pdf.ImportPage(variant, 1, 10, 200, 50);
        if (c.object_spaces < 0) {
            ImportInSpaces(pdf, variant, c.page, c.spaces);
        } else {
            pdf.BeginObject("Holder");
            ImportInSpaces(pdf, variant, c.page, c.object_spaces);
            pdf.EndObject();
            for (int i = 0; i < c.spaces; ++i)
                pdf.BeginSpace(1, 1);
            pdf.DrawObject("Holder");
            for (int i = 0; i < c.spaces; ++i)
                pdf.EndSpace();
        }
        pdf.EndDoc();
        ExpectVerdict(pdf, path, dir, c.cause, c.source, kept);
    }
    ExpectArchival(kept, dir);
}

// The profile ghostscript's archival output names as its output intent, and the definitions that
// make it one: the stock ones open the profile by a name the safe mode does not let them read.
std::string GhostscriptArchivalDefinitions(const testing_support::TempDir& dir,
                                           std::string& profile) {
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ghostscript")) {
        const auto candidate = entry.path() / "iccprofiles" / "srgb.icc";
        if (std::filesystem::exists(candidate)) profile = candidate.string();
    }
    const std::string path = dir.File("archival.ps");
    testing_support::WriteFileBytes(
        path, "%!\n"
              "[/_objdef {icc} /type /stream /OBJ pdfmark\n"
              "[{icc} << /N 3 >> /PUT pdfmark\n"
              "[{icc} (" +
                  profile +
                  ") (r) file /PUT pdfmark\n"
                  "[/_objdef {intent} /type /dict /OBJ pdfmark\n"
                  "[{intent} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc} "
                  "/OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                  "[{Catalog} << /OutputIntents [ {intent} ] >> /PUT pdfmark\n");
    return path;
}

// A page that ghostscript wrote as PDF/A-1b (text in two embedded subsets, colour, a picture)
// keeps the claim of the document it is imported into, which passes the validator as the source
// does.
TEST(PdfaImportedSources, AGhostscriptArchivalPageKeepsTheClaim) {
    testing_support::TempDir dir;
    std::string profile;
    const std::string definitions = GhostscriptArchivalDefinitions(dir, profile);
    ASSERT_FALSE(profile.empty());
    const std::string drawing = dir.File("page.ps");
    testing_support::WriteFileBytes(drawing,
                                    "%!PS\n"
                                    "/Helvetica findfont 16 scalefont setfont\n"
                                    "0 0 0.6 setrgbcolor 72 700 moveto (Written elsewhere) show\n"
                                    "/Times-Roman findfont 12 scalefont setfont\n"
                                    "72 680 moveto (and archived there) show\n"
                                    "0.2 0.6 0.3 setrgbcolor 72 600 200 50 rectfill\n"
                                    "gsave 300 600 translate 40 40 scale\n"
                                    "4 4 8 [4 0 0 -4 0 4] {<004080c0ffc08040004080c0ffc08040>} "
                                    "image grestore\n"
                                    "showpage\n");
    const std::string source = dir.File("ghostscript.pdf");
    // Dated in a zone other than UTC: the validator reads the "Z00'00'" written for UTC as
    // another date than the metadata's.
    const auto made = RunCommand(
        "TZ=Europe/Zurich gs -q -dSAFER --permit-file-read=" + ShellQuoted(profile) +
        " -dBATCH -dNOPAUSE -dPDFA=1 -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB "
        "-sDEVICE=pdfwrite -o " +
        ShellQuoted(source) + " " + ShellQuoted(definitions) + " " + ShellQuoted(drawing) +
        " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string path = dir.File("imported.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.SetPDFa(true);
    pdf.BeginDoc(path);
    pdf.BeginPage();
    pdf.ImportPage(source, 1, 10, 10, 150);
    pdf.EndDoc();
    std::vector<std::string> kept = {source};
    ExpectVerdict(pdf, path, dir, "", "", kept);
    const auto text = RunCommand("pdftotext " + ShellQuoted(path) + " - 2>&1");
    EXPECT_NE(text.out.find("archived there"), std::string::npos) << text.out;
    ExpectArchival(kept, dir);
}

} // namespace
