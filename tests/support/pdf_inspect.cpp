/*
 * Builds a shell command that runs the inspection script under python3 on one file and returns its
 * status and output. SelfReachingContainers and RepeatedKeys reduce that output to text that is
 * empty only when nothing is found. Lines and Count split and search that text.
 */
#include "tests/support/pdf_inspect.h"

namespace testing_support {

CommandResult InspectPdf(const std::string& path, const std::string& query,
                         const std::vector<std::string>& arguments, const std::string& password) {
    std::string command = "/usr/bin/python3 -W ignore " +
                          ShellQuoted(SourceDir() + "/tests/support/pdf_inspect.py") + " " + query +
                          " " + ShellQuoted(path);
    if (!password.empty()) command += " --password " + ShellQuoted(password);
    for (const std::string& argument : arguments)
        command += " " + ShellQuoted(argument);
    // Standard error is folded into out, so a failing script's message reaches the caller with its
    // status.
    return RunCommand(command + " 2>&1");
}

CommandResult InspectFile(const std::string& path, const std::string& query,
                          const std::vector<std::string>& arguments) {
    return InspectPdf(path, query, arguments);
}

std::string SelfReachingContainers(const std::string& path) {
    const CommandResult walked = InspectPdf(path, "self-reaching");
    // The prefix keeps a failed run from reading as an empty, clean result.
    if (walked.status != 0) return "unreadable: " + walked.out;
    // The first line counts the containers walked.
    const std::size_t first = walked.out.find('\n');
    // Output with no line end at all gives an empty result.
    return first == std::string::npos ? std::string() : walked.out.substr(first + 1);
}

std::string RepeatedKeys(const std::string& path) {
    const CommandResult read = InspectPdf(path, "repeated-keys");
    return read.status != 0 ? "unreadable: " + read.out : read.out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // "a\nb\n" gives {"a","b"}, since a final line end opens no empty line, while "a\n\nb"
        // keeps the empty middle line.
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Searching again from at + 1 counts overlaps, so Count("aaa", "aa") is 2. An empty what
    // matches at every position, giving text.size() + 1.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace testing_support
