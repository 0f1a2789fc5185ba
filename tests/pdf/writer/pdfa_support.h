// What the PDF/A tests share: the command line of the independent PDF/A validator (PDFBox
// Preflight, PDF/A-1B) and content that every archival document may hold.
#pragma once

#include "pdf/writer/Pagora.h"
#include "tests/support/fixed_host.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace writer_test {

// The validator with its font cache in a test's folder. Append a file, or "xml group" and a
// file that lists files one a line, to judge many files in one run of the Java machine.
inline std::string PreflightCommand(const std::string& cache_folder) {
    const std::string jars = "/usr/share/java/preflight.jar:/usr/share/java/pdfbox2.jar:"
                             "/usr/share/java/fontbox2.jar:/usr/share/java/xmpbox.jar:"
                             "/usr/share/java/commons-logging.jar:"
                             "/usr/share/java/javax.activation.jar:/usr/share/java/jaxb-api.jar";
    return "java -Dpdfbox.fontcache=" + testing_support::ShellQuoted(cache_folder) +
           " -Djava.util.logging.config.file=/dev/null -cp " + jars +
           " org.apache.pdfbox.preflight.Validator_A1b ";
}

// Preflight's verdicts on files, one run of the Java machine for all: for each file, whether it
// is valid and the report's part on it. The list and the report are kept in folder.
inline std::vector<std::pair<bool, std::string>>
PreflightVerdicts(const std::vector<std::string>& paths, const std::string& folder) {
    std::string list;
    for (const std::string& path : paths)
        list += path + "\n";
    const std::string list_file = folder + "/preflight.txt";
    testing_support::WriteFileBytes(list_file, list);
    const auto run = testing_support::RunCommand(PreflightCommand(folder) + "xml group " +
                                                 testing_support::ShellQuoted(list_file) + " 2>&1");
    const std::string report = testing_support::ReadFileBytes(list_file + ".preflight.xml");
    EXPECT_FALSE(report.empty()) << run.out;
    std::vector<std::pair<bool, std::string>> verdicts;
    for (const std::string& path : paths) {
        const std::string name = std::filesystem::path(path).filename().string();
        const std::size_t at = report.find("<preflight name=\"" + name + "\">");
        const std::size_t end = report.find("</preflight>", at);
        if (at == std::string::npos || end == std::string::npos) {
            verdicts.emplace_back(false, "no verdict\n" + run.out);
            continue;
        }
        const std::string block = report.substr(at, end - at);
        verdicts.emplace_back(block.find(">true</isValid>") != std::string::npos, block);
    }
    return verdicts;
}

// Whether a file claims PDF/A: its metadata identifies it, or it names an output intent. The
// file is read decrypted, since a protected file's metadata stream is enciphered.
inline bool ClaimsPdfa(const std::string& path, const std::string& folder) {
    const std::string plain = folder + "/plain-copy.pdf";
    const auto decrypted = testing_support::RunCommand(
        "qpdf --decrypt --password=" + testing_support::ShellQuoted("") + " " +
        testing_support::ShellQuoted(path) + " " + testing_support::ShellQuoted(plain) + " 2>&1");
    EXPECT_EQ(decrypted.status, 0) << decrypted.out;
    const std::string bytes = testing_support::ReadFileBytes(plain);
    return bytes.find("pdfaid") != std::string::npos ||
           bytes.find("GTS_PDFA1") != std::string::npos;
}

// A one-page archival source written by the library: text in an embedded TrueType font and a
// filled shape.
inline void WriteClaimingSource(const std::string& path) {
    pagora::Pagora pdf(testing_support::MakeFixedHost());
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

// A 4 x 4 RGB picture of a colour ramp.
inline std::vector<std::uint8_t> TilePng() {
    std::vector<std::uint8_t> rows;
    for (int row = 0; row < 4; ++row) {
        rows.push_back(0);
        for (int column = 0; column < 4; ++column)
            rows.insert(rows.end(), {static_cast<std::uint8_t>(60 * row), 90,
                                     static_cast<std::uint8_t>(60 * column)});
    }
    return testing_support::PngFile(4, 4, 2, rows);
}

// Text in the four styles of the three text families, each family also with a line in a second
// charset, from y down by step; returns the y after the last line.
inline float DrawEveryFamily(pagora::Pagora& pdf, float y, float size, float step, int charset,
                             const std::string& utf8) {
    for (const char* family : {"Arial", "Times", "Courier"}) {
        for (int style = 0; style < 4; ++style) {
            pdf.SetFont(family, size, style);
            pdf.DrawText(10, y, pagora::Pagora::FromUtf8("Größe 12 € – ok"));
            y += step;
        }
        pdf.SetFont(family, size, 0, charset);
        pdf.DrawText(10, y, pagora::Pagora::FromUtf8(utf8, charset), 1);
        y += step;
    }
    return y;
}

} // namespace writer_test
