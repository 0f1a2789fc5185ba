// The import gate judges what a value is, not how it is written: each feature that takes an
// archival document's claim away is made in every form a file may give it (in place, by
// reference, through a chain of references, inside an object stream, without the optional
// /Type of the dictionaries around it), and each drops the claim with error 5 naming it. The
// same forms of harmless values keep the claim, and every document that keeps it passes the
// validator.
#include "tests/pdf/writer/pdfa_support.h"

#include "pdf/writer/Pagora.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::ShellQuoted;

// Writes variants of a claiming source: argv[1] the source, argv[2] the folder, then names
// "feature.form", each into folder/feature.form.pdf. A feature puts its value through `v`,
// which gives the value as the form writes it; `bare` tells it to leave out the optional /Type
// of the dictionaries it makes.
const char* const kVariants = R"PY(
import pikepdf, re, subprocess, sys
src, folder = sys.argv[1], sys.argv[2]
Name = pikepdf.Name

def lzw(data):
    # Codes of 9 to 12 bits, a width early as readers of this filter expect, no clear code
    # but the first.
    table = {bytes([i]): i for i in range(256)}
    out, bits, count = bytearray(), 0, 0
    nxt, width = 258, 9
    def emit(code):
        nonlocal bits, count
        bits = bits << width | code
        count += width
        while count >= 8:
            count -= 8
            out.append(bits >> count & 255)
        bits &= (1 << count) - 1
    emit(256)
    w = b''
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        table[wc] = nxt
        nxt += 1
        if nxt + 1 >= 1 << width:
            width += 1
        w = bytes([c])
    if w:
        emit(table[w])
    emit(257)
    if count:
        out.append(bits << (8 - count) & 255)
    return bytes(out)

MARK = '/ValueMarkZZZZZZZZZZZZZZZZ'

class Maker:
    def __init__(self, form):
        self.form = form
        self.pdf = pikepdf.open(src)
        self.res = self.pdf.pages[0].obj.Resources
        self.scalars = []   # (marker, value text)
        self.chained = None # the marker of the value the chain form passes through

    def typed(self, d, kind):
        if self.form != 'bare':
            d[Name.Type] = Name('/' + kind)
        return d

    def v(self, value):
        # A plain value is written as a marker of its own length and put in afterwards, so
        # that an object can hold it alone.
        if isinstance(value, str):
            marker = Name(MARK[:-4] + '%04d' % len(self.scalars))
            self.scalars.append((str(marker), value))
            if self.form in ('reference', 'chain', 'object_stream'):
                self.chained = str(marker)
                return self.pdf.make_indirect(marker)
            return marker
        if self.form in ('reference', 'chain', 'object_stream'):
            if isinstance(value, (pikepdf.Dictionary, pikepdf.Stream)):
                value[Name.ChainMark] = True
                self.chained = '/ChainMark'
            return self.pdf.make_indirect(value)
        return value

    def add(self, kind, name, value):
        if kind not in self.res:
            self.res[kind] = pikepdf.Dictionary()
        self.res[kind][name] = value

    def stream(self, data, **keys):
        s = pikepdf.Stream(self.pdf, data)
        for k, val in keys.items():
            s[Name('/' + k)] = val
        return self.pdf.make_indirect(s)

    def image(self, data=b'\0\0\0', **keys):
        s = self.stream(data, Subtype=Name.Image, Width=1, Height=1)
        self.typed(s, 'XObject')
        for k, val in (('ColorSpace', Name.DeviceRGB), ('BitsPerComponent', 8)):
            if k not in keys:
                s[Name('/' + k)] = val
        for k, val in keys.items():
            s[Name('/' + k)] = val
        self.add('/XObject', '/ImV', s)
        return s

    def gstate(self, **keys):
        g = self.typed(pikepdf.Dictionary(), 'ExtGState')
        for k, val in keys.items():
            g[Name('/' + k)] = val
        self.add('/ExtGState', '/GV', self.pdf.make_indirect(g))

    def form_xobject(self, **keys):
        s = self.stream(b'0 0 5 5 re f', Subtype=Name.Form, BBox=[0, 0, 10, 10])
        self.typed(s, 'XObject')
        for k, val in keys.items():
            s[Name('/' + k)] = val
        self.add('/XObject', '/FmV', s)

    def truetype(self):
        return [self.res.Font[k] for k in self.res.Font.keys()
                if self.res.Font[k].Subtype == Name.TrueType][0]

    def font(self, font):
        self.add('/Font', '/FV', self.pdf.make_indirect(font) if self.form != 'direct' and
                 self.form != 'bare' else font)

# Features that are one value of one key: where the key stands, the key, the value.
ONE_VALUE = {
    'interpolated': ('image', 'Interpolate', 'true'),
    'not_interpolated': ('image', 'Interpolate', 'false'),
    'bits_8': ('image', 'BitsPerComponent', '8'),
    'rgb_picture': ('image', 'ColorSpace', '/DeviceRGB'),
    'unknown_intent': ('gstate', 'RI', '/Vivid'),
    'known_intent': ('gstate', 'RI', '/Perceptual'),
    'alpha': ('gstate', 'ca', '0.5'),
    'blend': ('gstate', 'BM', '/Multiply'),
    'no_blend': ('gstate', 'BM', '/Normal'),
    'transfer': ('gstate', 'TR2', '/Identity'),
    'default_transfer': ('gstate', 'TR2', '/Default'),
    'no_soft_mask': ('gstate', 'SMask', '/None'),
}

def build(m, feature):
    pdf = m.pdf
    if feature in ONE_VALUE:
        where, key, value = ONE_VALUE[feature]
        getattr(m, where)(**{key: m.v(value)})
    elif feature == 'bits_16':
        m.image(data=b'\0' * 6, BitsPerComponent=m.v('16'))
    elif feature == 'cmyk_picture':
        m.image(data=b'\0' * 4, ColorSpace=m.v('/DeviceCMYK'))
    elif feature == 'opaque':
        m.gstate(ca=m.v('1.0'), CA=m.v('1'))
    elif feature == 'soft_mask':
        mask = m.stream(b'\x80', Subtype=Name.Image, Width=1, Height=1,
                        ColorSpace=Name.DeviceGray, BitsPerComponent=8)
        m.image(SMask=mask if m.form in ('direct', 'bare') else m.v(mask))
    elif feature == 'transparency_group':
        m.form_xobject(Group=m.typed(pikepdf.Dictionary(S=m.v('/Transparency')), 'Group'))
    elif feature == 'reference_xobject':
        m.form_xobject(Ref=m.v(pikepdf.Dictionary(F=pikepdf.String('other.pdf'), Page=0)))
    elif feature == 'standard_font':
        m.font(m.typed(pikepdf.Dictionary(Subtype=m.v('/Type1'), BaseFont=Name.Courier), 'Font'))
    elif feature == 'truetype_without_descriptor':
        m.font(m.typed(pikepdf.Dictionary(Subtype=m.v('/TrueType'), BaseFont=Name.Arial,
                                          FirstChar=32, LastChar=32, Widths=[278],
                                          Encoding=Name.WinAnsiEncoding), 'Font'))
    elif feature == 'descriptor_without_program':
        tt = m.truetype()
        descriptor = m.typed(pikepdf.Dictionary(), 'FontDescriptor')
        for k in tt.FontDescriptor.keys():
            if k not in ('/FontFile2', '/Type'):
                descriptor[k] = tt.FontDescriptor[k]
        font = m.typed(pikepdf.Dictionary(), 'Font')
        for k in tt.keys():
            if k not in ('/FontDescriptor', '/Type'):
                font[k] = tt[k]
        font.FontDescriptor = m.v(descriptor)
        m.font(font)
    elif feature == 'embedded_file':
        data = m.stream(b'attached')
        m.typed(data, 'EmbeddedFile')
        spec = m.typed(pikepdf.Dictionary(F=pikepdf.String('a.txt')), 'Filespec')
        spec.EF = m.v(pikepdf.Dictionary(F=data))
        m.add('/Properties', '/PV', pdf.make_indirect(spec))
    elif feature == 'icc_4':
        profile = bytearray(128)
        profile[8] = 4
        profile[12:16] = b'mntr'; profile[16:20] = b'RGB '; profile[20:24] = b'XYZ '
        profile[36:40] = b'acsp'
        stream = m.stream(bytes(profile), N=3)
        m.add('/ColorSpace', '/PV', pikepdf.Array([Name.ICCBased, m.v(stream)]))
    elif feature == 'devicen_9':
        names = pikepdf.Array([Name('/C%d' % i) for i in range(9)])
        fn = pikepdf.Dictionary(FunctionType=2, Domain=[0, 1], C0=[0, 0, 0], C1=[1, 1, 1], N=1)
        space = pikepdf.Array([Name.DeviceN, names, Name.DeviceRGB, fn])
        m.add('/ColorSpace', '/NV', m.v(space))
        m.chained = '/C8' if m.form == 'chain' else None
    elif feature.startswith('lzw_content_'):
        parts = int(feature[-1])
        content = b'q 0 0.4 0.6 rg 20 20 120 40 re f Q ' * 20
        streams = []
        for i in range(parts):
            piece = content if i == 0 else b' 0 0 1 rg 30 80 10 10 re f'
            s = pikepdf.Stream(pdf, lzw(piece))
            s.Filter = Name.LZWDecode
            streams.append(pdf.make_indirect(s))
            assert s.read_bytes() == piece
        pdf.pages[0].obj.Contents = streams[0] if parts == 1 else pikepdf.Array(streams)
    elif feature.startswith('claim_'):
        # The source's claim moved to where it claims nothing for the file.
        rdf = 'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"'
        ids = 'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"'
        body = {
            'claim_in_history':
                '<rdf:RDF ' + rdf + '><rdf:Description rdf:about="" ' + ids +
                ' xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"><xmpMM:History><rdf:Seq>'
                '<rdf:li rdf:parseType="Resource"><pdfaid:part>1</pdfaid:part></rdf:li>'
                '</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF>',
            'claim_outside_rdf':
                '<pdfaid:part ' + ids + '>1</pdfaid:part><rdf:RDF ' + rdf + '/>',
            'claim_with_blanks':
                '<rdf:RDF ' + rdf + '><rdf:Description rdf:about="" ' + ids +
                '><pdfaid:part> 1 </pdfaid:part></rdf:Description></rdf:RDF>',
        }[feature]
        packet = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>'
                  '<x:xmpmeta xmlns:x="adobe:ns:meta/">' + body + '</x:xmpmeta>'
                  '<?xpacket end="r"?>')
        metadata = pikepdf.Stream(pdf, packet.encode())
        metadata.Type = Name.Metadata
        metadata.Subtype = Name.XML
        pdf.Root.Metadata = pdf.make_indirect(metadata)
    else:
        raise SystemExit('no feature ' + feature)

def objects(data):
    return list(re.finditer(rb'(\d+) 0 obj\s(.*?)endobj', data, re.S))

def chain(path, marker):
    # An update that moves the object holding the value to a new number and leaves a reference
    # to it at the old one.
    data = open(path, 'rb').read()
    holders = [o for o in objects(data) if marker.encode() in o.group(2)]
    assert len(holders) == 1, (marker, len(holders))
    number, body = int(holders[0].group(1)), holders[0].group(2)
    pdf = pikepdf.open(path)
    size = int(pdf.trailer.Size)
    root = pdf.trailer.Root.objgen[0]
    pdf.close()
    start = int(re.findall(rb'startxref\s+(\d+)', data)[-1])
    out = bytearray(data)
    offsets = {}
    offsets[size] = len(out)
    out += b'%d 0 obj\n' % size + body + b'endobj\n'
    offsets[number] = len(out)
    out += b'%d 0 obj\n%d 0 R\nendobj\n' % (number, size)
    xref = len(out)
    out += b'xref\n'
    for n in sorted(offsets):
        out += b'%d 1\n%010d 00000 n\r\n' % (n, offsets[n])
    out += b'trailer\n<< /Size %d /Root %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n' % (
        size + 1, root, start, xref)
    open(path, 'wb').write(bytes(out))

for variant in sys.argv[3:]:
    feature, form = variant.split('.')
    m = Maker(form)
    build(m, feature)
    path = folder + '/' + variant + '.pdf'
    m.pdf.save(path, fix_metadata_version=False, compress_streams=False,
               object_stream_mode=pikepdf.ObjectStreamMode.disable)
    if form == 'chain' and m.chained:
        chain(path, m.chained)
    # The plain values, each put in its marker's place with blanks to its length.
    data = open(path, 'rb').read()
    for marker, value in m.scalars:
        assert data.count(marker.encode()) >= 1, marker
        data = data.replace(marker.encode(), value.encode().ljust(len(marker)))
    open(path, 'wb').write(data)
    if form == 'object_stream':
        packed = path + '.packed'
        subprocess.run(['qpdf', '--object-streams=generate', path, packed], check=True)
        subprocess.run(['mv', packed, path], check=True)
        assert b'/ObjStm' in open(path, 'rb').read()
)PY";

// How a value is written.
const char* const kForms[] = {"direct", "reference", "chain", "object_stream", "bare"};

// One row of the table: a feature the script's build knows by name, and the verdict its import
// must reach. A feature name the script does not know makes it exit with "no feature", which fails
// the whole run at the status check before any import.
struct Case {
    const char* feature;
    // ExpectDropped finds this text anywhere in the error description, so it may be a part of the
    // message, as "transparency" is for four different features.
    const char* cause;      // empty: the claim stays
    // When false, Variants stops after the first entry of kForms, so the feature is made only in
    // the "direct" form and its one file is named "feature.direct".
    bool every_form = true; // false: the feature has no value of its own to write otherwise
};

// Of the 29 rows, 24 are made in all five forms and 5 only directly, so the script is asked for 24
// × 5 + 5 = 125 files. Rows with a cause and rows without come in pairs where they can, so the
// same key, written the same way, is judged both ways.
const Case kCases[] = {
    // Pictures.
    {"interpolated", "an interpolated picture"},
    {"not_interpolated", ""},
    {"bits_16", "a 16-bit picture"},
    {"bits_8", ""},
    {"cmyk_picture", "colours in CMYK"},
    {"rgb_picture", ""},
    {"soft_mask", "transparency"},
    // Graphics states.
    {"unknown_intent", "an unknown rendering intent"},
    {"known_intent", ""},
    {"alpha", "transparency"},
    {"opaque", ""},
    {"blend", "transparency"},
    {"no_blend", ""},
    {"transfer", "a transfer function"},
    {"default_transfer", ""},
    {"no_soft_mask", ""},
    // Forms.
    {"transparency_group", "transparency"},
    {"reference_xobject", "a reference XObject"},
    // Fonts, known by the /Font entry that names them, named by what they lack.
    {"standard_font", "a standard font that is not embedded (/Courier)"},
    {"truetype_without_descriptor", "a TrueType font without a font descriptor (/Arial)"},
    {"descriptor_without_program", "a font that is not embedded"},
    // Whatever the page's resources reach.
    {"embedded_file", "an embedded file"},
    {"icc_4", "an ICC profile of version 4"},
    {"devicen_9", "a DeviceN colour space of more than 8 colourants"},
    // A claim is read where the source's metadata states it for the file, nowhere else.
    {"claim_in_history", "claims no PDF/A-1", false},
    {"claim_outside_rdf", "claims no PDF/A-1", false},
    {"claim_with_blanks", "claims no PDF/A-1", false},
    // Content coded with LZW is copied decoded, however many streams it comes in.
    {"lzw_content_1", "", false},
    {"lzw_content_2", "", false},
};

// What importing a variant's page into an archival document gave: the error, the written
// bytes and what qpdf says of them.
struct Imported {
    // The written document, under an "out-" prefix in the same folder, so it never overwrites the
    // variant file "feature.form.pdf" that the import reads.
    std::string path;
    // Read after EndDoc, so it is whatever error the whole document left recorded; 0 when none
    // stayed.
    int error = 0;
    // Source and description come from ErrSource and ErrDescription at the same moment as the
    // number. The bytes are the whole output file, searched raw by the expectations.
    std::string source, description, bytes;
    // Status and merged output of qpdf --check on the written file.
    testing_support::CommandResult check;
};

// Each variant gets its own Pagora on a fixed host, so no state of one import reaches the next.
// The archival claim is set before the document begins, one page is opened, and the source's page
// 1 is imported onto it. Everything is read only after EndDoc. A drop raised by ImportPage
// therefore has to stay recorded through EndDoc to be seen.
Imported Import(const testing_support::TempDir& dir, const std::string& variant) {
    // Every field is filled on both paths, dropped or kept, because ExpectVerdict checks the file
    // with qpdf in either case.
    Imported out;
    out.path = dir.File("out-" + variant + ".pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.SetPDFa(true);
    pdf.BeginDoc(out.path);
    pdf.BeginPage();
    pdf.ImportPage(dir.File(variant + ".pdf"), 1, 10, 10, 100);
    pdf.EndDoc();
    out.error = pdf.ErrNumber();
    out.source = pdf.ErrSource();
    out.description = pdf.ErrDescription();
    out.bytes = testing_support::ReadFileBytes(out.path);
    // stderr is folded into the captured output so that qpdf's complaints appear in the failure
    // message, not only its exit status.
    out.check = RunCommand("qpdf --check " + ShellQuoted(out.path) + " 2>&1");
    return out;
}

// The document keeps its claim and joins kept, for the validator.
void ExpectKept(const Imported& out, std::vector<std::string>& kept) {
    // A kept claim means no error at all stayed recorded. The description is printed so an
    // unexpected drop shows its cause.
    EXPECT_EQ(out.error, 0) << out.description;
    // The claim is taken as kept when "pdfaid" occurs anywhere in the raw bytes of the written
    // file.
    EXPECT_NE(out.bytes.find("pdfaid"), std::string::npos);
    // Nothing coded with LZW reaches an archival document.
    EXPECT_EQ(out.bytes.find("/LZWDecode"), std::string::npos);
    // The path is pushed even when the expectations above failed, since EXPECT does not stop the
    // function. Such a file is still handed to the validator.
    kept.push_back(out.path);
}

// The document lost its claim with error 5 naming the cause.
void ExpectDropped(const Imported& out, const std::string& cause) {
    // Error 5 is the one number a drop must give, whatever the feature or the form of its value.
    EXPECT_EQ(out.error, 5);
    // The source must still name ImportPage after EndDoc has run, so ending the document must not
    // overwrite the recorded drop.
    EXPECT_EQ(out.source, "Pagora.ImportPage");
    EXPECT_NE(out.description.find(cause), std::string::npos) << out.description;
    // Losing the claim means no "pdfaid" is left anywhere in the bytes, not merely an error
    // reported beside a claiming file.
    EXPECT_EQ(out.bytes.find("pdfaid"), std::string::npos);
}

// The document is a clean PDF that keeps its claim (empty cause) or lost it for the cause.
void ExpectVerdict(const testing_support::TempDir& dir, const std::string& variant,
                   const std::string& cause, std::vector<std::string>& kept) {
    // The variant name is attached to every failure raised inside, including those in ExpectKept
    // and ExpectDropped, so a failing form can be told from the others of its feature.
    SCOPED_TRACE(variant);
    const Imported out = Import(dir, variant);
    // Checked before the verdict, for both outcomes: a document that lost its claim must still be
    // a PDF that qpdf accepts.
    EXPECT_EQ(out.check.status, 0) << out.check.out;
    // An empty cause in the case row selects the kept path; any other text is the part of the
    // description the drop must contain.
    if (cause.empty()) {
        ExpectKept(out, kept);
    } else {
        ExpectDropped(out, cause);
    }
}

// Each feature in each form it takes, by its case.
std::vector<std::pair<const Case*, std::string>> Variants() {
    // Pairs each name with a pointer into kCases, which lives for the whole program, so the
    // pointers stay valid while the test reads them.
    std::vector<std::pair<const Case*, std::string>> variants;
    for (const Case& c : kCases) {
        for (const char* form : kForms) {
            // The name is "feature.form". The script splits it at the dot and writes
            // folder/feature.form.pdf, the file Import opens, so neither part may hold a dot of
            // its own.
            variants.emplace_back(&c, std::string(c.feature) + "." + form);
            // The break comes after the push, so a case limited to one form still gets its first
            // one, "direct".
            if (!c.every_form) break;
        }
    }
    return variants;
}

KERBOLT_TEST_LABEL(oracle, "PdfaValueForms.*");
// Builds every variant in one script run, imports each into an archival document and checks its
// verdict. It then hands only the documents that kept their claim to the validator in one batch.
TEST(PdfaValueForms, AFeatureIsJudgedByItsValueInEveryFormItTakes) {
    testing_support::TempDir dir;
    const std::string source = dir.File("source.pdf");
    // The claiming source that the script opens and changes for each variant.
    writer_test::WriteClaimingSource(source);
    const auto variants = Variants();
    const std::string script = dir.File("variants.py");
    // The script is written to the same temporary folder, so it and everything it makes go away
    // with the folder.
    testing_support::WriteFileBytes(script, kVariants);
    // One interpreter run makes all variants; its warnings are silenced so they don't fill the
    // captured output.
    std::string command = "/usr/bin/python3 -W ignore " + ShellQuoted(script) + " " +
                          ShellQuoted(source) + " " + ShellQuoted(dir.Path().string());
    for (const auto& variant : variants)
        command += " " + variant.second;
    // stderr is merged, so a Python traceback or a failed assert in the script shows in made.out.
    const auto made = RunCommand(command + " 2>&1");
    // ASSERT rather than EXPECT, because after a failed build the imports would read files that
    // are missing or only half made.
    ASSERT_EQ(made.status, 0) << made.out;
    std::vector<std::string> kept;
    // Variants are judged in the order they were listed, which is also the order their paths enter
    // kept.
    for (const auto& [c, variant] : variants)
        ExpectVerdict(dir, variant, c->cause, kept);
    // Runs only after every import, on the paths that kept their claim, in the order ExpectKept
    // pushed them.
    const auto verdicts = writer_test::PreflightVerdicts(kept, dir.Path().string());
    // Verdict i belongs to kept[i]. Its first member is whether the file passed, and its second is
    // the text shown with the path when it did not.
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE(verdicts[i].first) << kept[i] << "\n" << verdicts[i].second;
}

} // namespace
