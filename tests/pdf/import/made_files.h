// Source documents made in the tests, byte by byte: objects with a classic table or a
// cross-reference stream, object streams with their header as given, streams under filters and
// predictors encoded here, and compressed data that expands as far as asked.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace made_files {

using Objects = std::map<int, std::string>;

inline std::string Deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// A zlib stream of `megabytes` MiB of zeros: one MiB compressed once and its blocks repeated (a
// flushed block ends on a byte and reaches back only into zeros), then an empty last block. A
// few kilobytes of it stand for a gigabyte, and making it costs no more than one MiB.
inline std::string ZerosBomb(std::size_t megabytes) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string block(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);
    std::string out = "\x78\xDA";
    for (std::size_t i = 0; i < megabytes; ++i)
        out += block;
    out += std::string("\x03\x00\x00\x00\x00\x01", 6); // the last block, empty; a checksum
    return out;
}

// A stream object's body: the dictionary's entries, the Length, the data.
inline std::string Stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// The objects in number order after the header; returns their offsets (from the header).
inline std::map<int, std::size_t> AppendObjects(std::string& out, const Objects& objects) {
    std::map<int, std::size_t> offsets;
    for (const auto& [number, body] : objects) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    return offsets;
}

inline std::string TableEntries(const std::map<int, std::size_t>& offsets, int size) {
    std::string out = "0000000000 65535 f\r\n";
    for (int n = 1; n < size; ++n) {
        char entry[32];
        const auto found = offsets.find(n);
        std::snprintf(entry, sizeof entry, "%010zu 00000 %c\r\n",
                      found == offsets.end() ? std::size_t{0} : found->second,
                      found == offsets.end() ? 'f' : 'n');
        out += entry;
    }
    return out;
}

// A file with one classic table; the trailer holds Size and the entries given.
inline std::string ClassicFile(const Objects& objects, const std::string& trailer = "/Root 1 0 R",
                               const std::string& header = "%PDF-1.4\n") {
    std::string out = header;
    const auto offsets = AppendObjects(out, objects);
    const std::size_t xref = out.size();
    const int size = objects.rbegin()->first + 1;
    out += "xref\n0 " + std::to_string(size) + "\n" + TableEntries(offsets, size);
    out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The same objects updated `sections` times: each update rewrites object `changed` with the
// body given (its last version wins) and adds a table and trailer whose Prev is the one before.
inline std::string UpdatedFile(const Objects& objects, int changed,
                               const std::vector<std::string>& versions) {
    std::string out = ClassicFile(objects);
    const int size = objects.rbegin()->first + 1;
    std::size_t previous = std::stoul(out.substr(out.rfind("startxref\n") + 10));
    for (const std::string& body : versions) {
        const std::size_t at = out.size();
        out += std::to_string(changed) + " 0 obj\n" + body + "\nendobj\n";
        const std::size_t xref = out.size();
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", at);
        out += "xref\n" + std::to_string(changed) + " 1\n" + entry + "trailer\n<< /Size " +
               std::to_string(size) + " /Root 1 0 R /Prev " + std::to_string(previous) +
               " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        previous = xref;
    }
    return out;
}

// An object stream of the objects given, in order; its header lists `offsets` where given (so
// a test can damage them), else the true ones.
inline std::string ObjectStream(const std::vector<std::pair<int, std::string>>& objects,
                                const std::string& entries = "/Filter /FlateDecode",
                                const std::vector<std::size_t>& offsets = {}) {
    std::string header;
    std::string body;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const std::size_t offset = k < offsets.size() ? offsets[k] : body.size();
        header += std::to_string(objects[k].first) + " " + std::to_string(offset) + " ";
        body += objects[k].second + "\n";
    }
    const std::string data = header + body;
    const bool flate = entries.find("/FlateDecode") != std::string::npos;
    return Stream("/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                      std::to_string(header.size()) + " " + entries,
                  flate ? Deflate(data) : data);
}

// A file indexed by one cross-reference stream (/W [1 4 2], unfiltered rows unless `encode`
// gives the stored data and `entries` its filter and parameters): the objects in the file, and
// those inside object streams (number -> stream number and index).
template <typename Encode>
std::string StreamIndexedFile(const Objects& objects,
                              const std::map<int, std::pair<int, int>>& packed,
                              const std::string& entries, Encode encode,
                              const std::string& header = "%PDF-1.5\n") {
    std::string out = header;
    auto offsets = AppendObjects(out, objects);
    int size = objects.rbegin()->first + 2;
    if (!packed.empty()) size = std::max(size, packed.rbegin()->first + 2);
    const int own = size - 1;
    offsets[own] = out.size();
    std::string rows;
    auto row = [&rows](int type, std::uint64_t field2, int field3) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((field2 >> shift) & 0xFF);
        rows += static_cast<char>((field3 >> 8) & 0xFF);
        rows += static_cast<char>(field3 & 0xFF);
    };
    for (int n = 0; n < size; ++n) {
        if (const auto in = packed.find(n); in != packed.end()) {
            row(2, static_cast<std::uint64_t>(in->second.first), in->second.second);
        } else if (const auto at = offsets.find(n); at != offsets.end()) {
            row(1, at->second, 0);
        } else {
            row(0, 0, 0);
        }
    }
    out +=
        std::to_string(own) + " 0 obj\n" +
        Stream("/Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] /Root 1 0 R " + entries,
               encode(rows)) +
        "\nendobj\nstartxref\n" + std::to_string(offsets[own]) + "\n%%EOF\n";
    return out;
}

inline std::string StreamIndexedFile(const Objects& objects,
                                     const std::map<int, std::pair<int, int>>& packed = {}) {
    return StreamIndexedFile(objects, packed, "", [](const std::string& rows) { return rows; });
}

// Rows of `width` bytes each preceded by its PNG filter type, each row predicted with the types
// given in turn (types past 4 store the row as it is, as a filter type no reader knows).
inline std::string PngRows(const std::string& data, std::size_t width, std::size_t pixel_bytes,
                           const std::vector<int>& types) {
    std::string out;
    std::string above(width, '\0');
    for (std::size_t r = 0; r * width < data.size(); ++r) {
        std::string row = data.substr(r * width, width);
        row.resize(width, '\0');
        const int type = types[r % types.size()];
        out += static_cast<char>(type);
        for (std::size_t k = 0; k < width; ++k) {
            const int x = static_cast<unsigned char>(row[k]);
            const int a = k >= pixel_bytes ? static_cast<unsigned char>(row[k - pixel_bytes]) : 0;
            const int b = static_cast<unsigned char>(above[k]);
            const int c = k >= pixel_bytes ? static_cast<unsigned char>(above[k - pixel_bytes]) : 0;
            int predicted = 0;
            if (type == 1) predicted = a;
            if (type == 2) predicted = b;
            if (type == 3) predicted = (a + b) / 2;
            if (type == 4) {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out += static_cast<char>((x - predicted) & 0xFF);
        }
        above = row;
    }
    return out;
}

// Bytes as horizontal differences of 8-bit samples, `colors` to a pixel, rows of `width` bytes.
inline std::string TiffDifferences(const std::string& data, std::size_t width, std::size_t colors) {
    std::string out = data;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i % width >= colors) {
            out[i] = static_cast<char>(static_cast<unsigned char>(data[i]) -
                                       static_cast<unsigned char>(data[i - colors]));
        }
    }
    return out;
}

// LZW codes for the bytes: 9 to 12 bits most significant first, a Clear code first and when the
// table fills, the End code last; early_change widens the codes one code before the table needs
// it. Written here from the filter's definition, apart from the library's own encoder.
inline std::string LzwEncode(const std::string& data, bool early_change) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    int width = 9;
    auto put = [&](std::uint32_t code) {
        bits = (bits << width) | code;
        count += width;
        while (count >= 8) {
            out += static_cast<char>((bits >> (count - 8)) & 0xFF);
            count -= 8;
        }
        bits &= (1u << count) - 1;
    };
    // An entry is the code of a string and one byte more.
    std::map<std::pair<std::uint32_t, unsigned char>, std::uint32_t> table;
    std::uint32_t next = 258;
    const std::uint32_t early = early_change ? 1 : 0;
    put(256);
    bool have = false;
    std::uint32_t current = 0;
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (!have) {
            current = byte;
            have = true;
            continue;
        }
        if (const auto found = table.find({current, byte}); found != table.end()) {
            current = found->second;
            continue;
        }
        put(current);
        table[{current, byte}] = next++;
        // The decoder adds its entry one code later, so it widens when this table is one larger.
        if (next + early > (1u << width) && width < 12) ++width;
        if (next == 4094) {
            put(256);
            table.clear();
            next = 258;
            width = 9;
        }
        current = byte;
    }
    if (have) put(current);
    put(257);
    if (count > 0) out += static_cast<char>((bits << (8 - count)) & 0xFF);
    return out;
}

// A stream of Flate data compressed twice that decodes to `megabytes` MiB of zeros: about a
// kilobyte, whatever the size.
inline std::string TwiceCompressedZeros(std::size_t megabytes) {
    return Deflate(ZerosBomb(megabytes));
}

// One page of text (content object 5, font 4) and then `sections` updates, each indexed by a
// cross-reference stream of a few hundred bytes that decodes to `megabytes` MiB: a chain that
// claims gigabytes from a file of a few hundred kilobytes.
inline std::string CrossReferenceStreamChain(int sections, std::size_t megabytes) {
    const Objects objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>"},
        {5, Stream("", "0 0 m 10 10 l S\n")},
    };
    std::string out = ClassicFile(objects, "/Root 1 0 R", "%PDF-1.5\n");
    std::size_t previous = std::stoul(out.substr(out.rfind("startxref\n") + 10));
    const std::string rows = TwiceCompressedZeros(megabytes);
    const int size = 100 + sections;
    for (int k = 0; k < sections; ++k) {
        const std::size_t at = out.size();
        out += std::to_string(100 + k) + " 0 obj\n" +
               Stream("/Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] /Index [" +
                          std::to_string(100 + k) + " 1] /Root 1 0 R /Prev " +
                          std::to_string(previous) + " /Filter [/FlateDecode /FlateDecode]",
                      rows) +
               "\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        previous = at;
    }
    return out;
}

// One page whose resources name `forms` forms, each a stream of its own that decodes to
// `megabytes` MiB of zeros; the page draws the first.
inline std::string ManyForms(int forms, std::size_t megabytes) {
    std::string names;
    Objects objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {5, Stream("", "/X0 Do\n")},
    };
    const std::string data = TwiceCompressedZeros(megabytes);
    for (int k = 0; k < forms; ++k) {
        names += "/X" + std::to_string(k) + " " + std::to_string(10 + k) + " 0 R ";
        objects[10 + k] = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                 "/Filter [/FlateDecode /FlateDecode]",
                                 data);
    }
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << " +
                 names + ">> >> /Contents 5 0 R >>";
    return ClassicFile(objects);
}

// One page whose Contents names one Flate stream of `lines` lines of text `namings` times.
inline std::string RepeatedContent(int namings, int lines = 100) {
    std::string content;
    for (int i = 0; i < lines; ++i)
        content += "BT /F1 12 Tf 72 " + std::to_string(700 - 7 * i) + " Td (Line) Tj ET\n";
    std::string contents = "[";
    for (int i = 0; i < namings; ++i)
        contents += "5 0 R ";
    const Objects objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents + "] >>"},
        {5, Stream("/Filter /FlateDecode", Deflate(content))},
    };
    return ClassicFile(objects);
}

// One page whose content stream of a few kilobytes carries row-predictor parameters that describe
// rows of gigabytes: /Predictor 12 /Colors 255 /BitsPerComponent 16 /Columns `columns`.
inline std::string PredictorClaim(int columns) {
    std::string rows(2048, '\0');
    rows[0] = 2; // one row, its type "up", cut short far before its claimed end
    const Objects objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>"},
        {5, Stream("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 255 "
                   "/BitsPerComponent 16 /Columns " +
                       std::to_string(columns) + " >>",
                   Deflate(rows))},
    };
    return ClassicFile(objects);
}

// A page tree of one page per content given (page objects 10, 12, ..., each followed by its
// content stream), each with the MediaBox given.
inline Objects Pages(const std::vector<std::string>& contents,
                     const std::string& box = "0 0 612 792") {
    std::string kids;
    Objects objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    for (std::size_t k = 0; k < contents.size(); ++k) {
        const int page = 10 + 2 * static_cast<int>(k);
        kids += std::to_string(page) + " 0 R ";
        objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents " +
                        std::to_string(page + 1) + " 0 R >>";
        objects[page + 1] = Stream("", contents[k]);
    }
    objects[2] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return objects;
}

// One page of the content given, and objects 5 to `declared` - 1 listed in use by a
// cross-reference stream (all at the content's offset, so that nothing else reads them): a file
// of a few kilobytes whose index holds `declared` objects.
inline std::string DeclaringFile(int declared, const std::string& content = "0 0 m 1 1 l S\n") {
    std::string out = "%PDF-1.5\n";
    const Objects objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
        {4, Stream("/Filter /FlateDecode", Deflate(content))},
    };
    const auto offsets = AppendObjects(out, objects);
    const std::size_t xref_at = out.size();
    std::string rows;
    auto row = [&rows](int type, std::size_t offset) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((offset >> shift) & 0xFF);
    };
    row(0, 0);
    for (int n = 1; n < declared; ++n)
        row(1, offsets.at(n <= 4 ? n : 4));
    row(1, xref_at);
    out += std::to_string(declared) + " 0 obj\n" +
           Stream("/Type /XRef /Size " + std::to_string(declared + 1) +
                      " /W [1 4 0] /Root 1 0 R /Filter /FlateDecode",
                  Deflate(rows)) +
           "\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return out;
}

} // namespace made_files
