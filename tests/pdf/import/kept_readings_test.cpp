// What one object keeps between calls of the files it read: within one budget of bytes however
// many files, however many objects a file declares and however many places a page's streams have,
// as the process's own allocator counts it; a file rewritten under a stamp that never moves is read
// as it is now; and the errors a damaged stream raises name what is wrong with it.
#include "pdf/import/source_bytes.h"
#include "pdf/import/source_records.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEPT_READINGS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEPT_READINGS_ASAN 1
#endif
#ifdef KEPT_READINGS_ASAN
// The sanitizer's runtime counts what it allocated (its header is not installed everywhere).
extern "C" std::size_t
__sanitizer_get_current_allocated_bytes(); // NOLINT(bugprone-reserved-identifier)
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using made_files::DeclaringFile;
using made_files::Objects;
using made_files::Stream;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The bytes the process holds allocated now, as its allocator counts them; none where it does
// not say.
std::optional<std::int64_t> HeapInUse() {
#ifdef KEPT_READINGS_ASAN
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#else
    return std::nullopt;
#endif
}

// Eight pages whose Contents name the same `streams` small Flate streams, each with the same
// /DecodeParms of `parms_bytes` bytes, held by one object.
std::string SharedParmsFile(int streams, std::size_t parms_bytes) {
    Objects objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {5, "<< /Columns 1 /Note (" + std::string(parms_bytes, 'p') + ") >>"}};
    std::string contents;
    for (int k = 0; k < streams; ++k) {
        const int number = 100 + k;
        objects[number] = Stream("/Filter /FlateDecode /DecodeParms 5 0 R",
                                 made_files::Deflate(std::to_string(k % 100) + " 0 m\n"));
        contents += std::to_string(number) + " 0 R ";
    }
    objects[6] = "[" + contents + "]";
    std::string kids;
    for (int page = 0; page < 8; ++page) {
        const int number = 10 + page;
        objects[number] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>";
        kids += std::to_string(number) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 8 >>";
    return made_files::ClassicFile(objects);
}

struct MemoryCase {
    const char* name;
    int files;                         // distinct files, each read once and left
    std::function<std::string()> file; // the bytes of each
    std::function<void(pagora::Pagora&, const std::string&)> read;
    // What the object may hold afterwards beyond the reader's budget (the last file's own index,
    // which its reading cannot do without), or in all where the budget is not reached.
    std::int64_t beyond_budget_mb;
    bool within_budget_only;
};

void FirstPage(pagora::Pagora& pdf, const std::string& path) {
    ASSERT_EQ(pdf.GetInfo(path), 1) << pdf.ErrDescription();
    EXPECT_FALSE(pdf.GetContentPage(path, 1).empty());
}

void EveryPage(pagora::Pagora& pdf, const std::string& path) {
    const int pages = pdf.GetInfo(path);
    ASSERT_EQ(pages, 8) << pdf.ErrDescription();
    for (int page = 1; page <= pages; ++page)
        EXPECT_FALSE(pdf.GetContentPage(path, page).empty());
}

class KeptReadings : public testing::TestWithParam<MemoryCase> {};

// Files read one after another by one object: what the object holds afterwards, as the
// allocator counts it, stays within the reader's budget and what the last file alone needs,
// where keeping every file read (or every place a page's streams have, each with its own copy
// of their parameters) would hold several times as much.
TEST_P(KeptReadings, StayWithinTheBudgetWhateverIsRead) {
    const MemoryCase& c = GetParam();
    if (!HeapInUse()) GTEST_SKIP() << "the allocator gives no count of the bytes in use";
    TempDir dir;
    const std::string bytes = c.file();
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    const std::int64_t before = *HeapInUse();
    for (int k = 0; k < c.files; ++k) {
        const std::string path = dir.File("f" + std::to_string(k) + ".pdf");
        WriteFileBytes(path, bytes);
        c.read(pdf, path);
    }
    const std::int64_t held = *HeapInUse() - before;
    constexpr auto kBudget = static_cast<std::int64_t>(pagora::detail::kKeptReaderBytes);
    const std::int64_t bound = (c.within_budget_only ? 0 : kBudget) + (c.beyond_budget_mb << 20);
    EXPECT_LT(held, bound) << held / (1 << 20) << " MB held";
}

const MemoryCase kMemoryCases[] = {
    // Files of 300,000 objects (about 2.4 MB of index each), 50 of them: 120 MB kept whole.
    {"ManyDistinctFiles", 50, [] { return DeclaringFile(300'000); }, FirstPage, 8, false},
    // A file of a few kilobytes declaring 3 million objects (24 MB of index), in ten copies: 240
    // MB kept whole.
    {"FilesDeclaringMillionsOfObjects", 10, [] { return DeclaringFile(3'000'000); }, FirstPage, 32,
     false},
    // One file whose eight pages name the same 1,000 streams, whose parameters are 4 KB long:
    // 32 MB were each place to keep its own copy of them.
    {"PagesSharingALongDecodeParms", 1, [] { return SharedParmsFile(1'000, 4'000); }, EveryPage, 8,
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeptReadings, testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Errors that name the fault -----------------------------------------------------------------

// A page whose one content stream is the given stream object body.
std::string OneStreamPage(const std::string& body) {
    return made_files::ClassicFile(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
         {4, body}});
}

std::string WithPresetDictionary(const std::string& data) {
    z_stream z{};
    deflateInit(&z, 9);
    const std::string dictionary = "0 0 m 1 1 l S\n";
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
    std::string out(1024 + data.size() * 2, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

struct Fault {
    const char* name;
    std::function<std::string()> file;
    bool import;                    // read by ImportPage rather than GetContentPage
    std::vector<std::string> named; // what the description says
};

class FaultsNamed : public testing::TestWithParam<Fault> {};

TEST_P(FaultsNamed, RaiseTheDamagedDataErrorSayingWhat) {
    const Fault& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("fault.pdf");
    WriteFileBytes(path, c.file());
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(dir.File("out.pdf"));
    pdf.BeginPage();
    ASSERT_EQ(pdf.GetInfo(path), 1) << pdf.ErrDescription();
    try {
        if (c.import) {
            pdf.ImportPage(path, 1, 0, 0);
        } else {
            pdf.GetContentPage(path, 1);
        }
        ADD_FAILURE() << "nothing raised";
    } catch (const pagora::PdfError& error) {
        EXPECT_EQ(error.Number(), 321) << error.Description();
        for (const std::string& part : c.named)
            EXPECT_NE(error.Description().find(part), std::string::npos) << error.Description();
    }
}

const std::string kText = "0 0 m 1 1 l S\n0 0 m 1 1 l S\n";

// A Flate stream whose Length runs past every byte the file holds; its endstream is there.
std::string LengthPastTheEnd() {
    return OneStreamPage("<< /Filter /FlateDecode /Length 99999999 >>\nstream\n" +
                         made_files::Deflate(kText) + "\nendstream");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultsNamed,
    testing::Values(
        Fault{"FlateLengthPastTheEnd", [] { return LengthPastTheEnd(); }, false,
              std::vector<std::string>{"object 4 0 R", "/Length of 99999999", "past the end"}},
        Fault{"FlateLengthPastTheEndImported", [] { return LengthPastTheEnd(); }, true,
              std::vector<std::string>{"object 4 0 R", "past the end"}},
        Fault{"PresetDictionary",
              [] {
                  return OneStreamPage(
                      Stream("/Filter /FlateDecode", WithPresetDictionary(kText + kText)));
              },
              false, std::vector<std::string>{"preset dictionary"}},
        Fault{"PresetDictionaryInAChain",
              [] {
                  // Joined with a second part: the dictionary is named whatever the parts.
                  return made_files::ClassicFile(
                      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] >>"},
                       {4, Stream("", kText)},
                       {5, Stream("/Filter /FlateDecode", WithPresetDictionary(kText))}});
              },
              true, std::vector<std::string>{"preset dictionary"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A stamp that never moves -------------------------------------------------------------------

#ifndef _WIN32

// The seams of a file system whose stamps never move and which may tell of no write, for the
// scope of a test.
struct StampBlindFileSystem {
    explicit StampBlindFileSystem(bool writes_told) {
        pagora::detail::FreezeFileStamps(true);
        pagora::detail::SetWritesTold(writes_told);
    }
    ~StampBlindFileSystem() {
        pagora::detail::FreezeFileStamps(false);
        pagora::detail::SetWritesTold(true);
    }
    StampBlindFileSystem(const StampBlindFileSystem&) = delete;
    StampBlindFileSystem& operator=(const StampBlindFileSystem&) = delete;
};

// Pages of the contents given, the file padded after its header to `size` bytes.
std::string PagesOfSize(const std::vector<std::string>& contents, std::size_t size,
                        const std::string& box) {
    const Objects objects = made_files::Pages(contents, box);
    const std::string bare = made_files::ClassicFile(objects);
    if (bare.size() + 2 > size) return {};
    return made_files::ClassicFile(objects, "/Root 1 0 R",
                                   "%PDF-1.4\n%" + std::string(size - bare.size() - 2, 'x') + "\n");
}

std::string Lines(const std::string& line, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes)
        out += line;
    return out;
}

struct BlindCase {
    const char* name;
    bool writes_told;   // the system tells of the write
    bool switched_away; // another file was read between the two readings
};

class StampThatNeverMoves : public testing::TestWithParam<BlindCase> {};

// A file an hour old is read, then rewritten in place to the same size with its pages moved and
// one more page, on a file system that keeps its stamp (size, times, device, number) as it was:
// every later call answers from the file as it is now, never from what was kept of it, and never
// with the new file's bytes read at the old places.
TEST_P(StampThatNeverMoves, TheFileIsReadAsItIsNow) {
    const BlindCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("source.pdf");
    const std::string other = dir.File("other.pdf");
    const std::string old_content = Lines("0 0 m 100 100 l S\n", 6000);
    const std::string new_content = Lines("5 5 m 9 9 l S\n", 5000);
    const std::string before = PagesOfSize({old_content}, 16000, "0 0 612 792");
    const std::string after = PagesOfSize({"1 1 m 2 2 l S\n", new_content}, 16000, "0 0 300 400");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.size(), after.size());
    WriteFileBytes(path, before);
    WriteFileBytes(other, made_files::ClassicFile({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                   {2, "<< /Type /Pages /Kids [3 0 R] >>"},
                                                   {3, "<< /Type /Page /Parent 2 0 R >>"}}));
    struct timespec old_times[2];
    clock_gettime(CLOCK_REALTIME, &old_times[0]);
    old_times[0].tv_sec -= 3600;
    old_times[1] = old_times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    const StampBlindFileSystem blind(c.writes_told);

    pagora::Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(dir.File("out.pdf"));
    pdf.BeginPage();
    ASSERT_EQ(pdf.GetInfo(path), 1) << pdf.ErrDescription();
    ASSERT_EQ(pdf.GetContentPage(path, 1), old_content);
    pdf.ImportPage(path, 1, 0, 0);
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    if (c.switched_away) ASSERT_EQ(pdf.GetInfo(other), 1) << pdf.ErrDescription();

    // Rewritten in place: the same file, the same length.
    const int file = open(path.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(pwrite(file, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
    close(file);

    EXPECT_EQ(pdf.GetInfo(path), 2) << pdf.ErrDescription();
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    EXPECT_EQ(pdf.GetContentPage(path, 2), new_content);
    float width = 0, height = 0;
    EXPECT_TRUE(pdf.GetInfoPage(path, 2, &width, &height));
    EXPECT_FLOAT_EQ(width, 300.0f);
    EXPECT_FLOAT_EQ(height, 400.0f);
    pdf.ImportPage(path, 2, 0, 0);
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    pdf.EndPage();
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    const std::string out = ReadFileBytes(dir.File("out.pdf"));
    EXPECT_NE(out.find(new_content), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, StampThatNeverMoves,
                         testing::Values(BlindCase{"WritesTold", true, false},
                                         BlindCase{"WritesToldOtherFileBetween", true, true},
                                         BlindCase{"NoWriteTold", false, false},
                                         BlindCase{"NoWriteToldOtherFileBetween", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

} // namespace
