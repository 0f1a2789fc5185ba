#include "app/core/mandate/mandate_builder.h"

#include "app/core/store/records.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/file_replace.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace kerbolt::mandate {

namespace {

// The wording the writer uses for a file it cannot create, so that every failure of the
// build reads alike.
std::string AccessError(const std::string& path) {
    return "Path/File access error - " + path;
}

MandateResult WriteWith(const PdfWriterFactory& make_writer, const MandateDocument& doc) {
    try {
        // The writer lives only for this call: its file is closed before the caller moves or
        // removes it.
        const std::unique_ptr<IPdfWriter> writer = make_writer();
        return WriteMandate(*writer, doc);
    } catch (const std::exception& error) {
        return {false, error.what()};
    }
}

// The logo handed to the writer as a file of this build's own: new in the temporary folder, under
// a name nobody had, its owner's alone, and gone when the document is written. A fixed name in a
// folder every user writes to could be a link another planted there.
class LogoFile {
public:
    LogoFile() = default;
    LogoFile(const LogoFile&) = delete;
    LogoFile& operator=(const LogoFile&) = delete;
    ~LogoFile() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove(path_, ignored);
    }
    // The writer knows a picture's format by its name's ending.
    bool Write(const std::string& folder, const RgbImage& logo) {
        const std::string bytes = EncodeBmp24(logo);
        return !bytes.empty() && WriteNewPrivateFile(folder, "LogoMandat-", ".bmp", bytes, path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

MandateResult BuildMandatePdf(const store::State& state, const RgbImage& logo, IShell& shell,
                              const PdfWriterFactory& make_writer, const MandateOperator& op) {
    MandateDocument doc;
    doc.language = state.Language;
    doc.op = op;
    doc.contact = ContactFrom(store::ReadInfos(state.DataFile));
    for (const store::PlaceRecord& place : store::ReadPlaces(state.DataFile))
        doc.place_addresses.push_back(place.adresse);

    LogoFile logo_file;
    if (!logo.empty()) {
        if (!logo_file.Write(state.TempFolder, logo)) return {false, AccessError(state.TempFolder)};
        doc.logo_path = logo_file.Path();
        doc.logo_height = LogoHeight(logo.width, logo.height);
    }

    const std::string final_path = web::MandateLocalPath(state.DataFolder, state.AccountKey);
    doc.output_path = final_path + ".part";
    // The document holds the user's name, address and IBAN: the writer fills a file made private
    // beforehand, whatever the file-creation mask, and never one a link in its place points to.
    if (!MakeNewPrivateFile(doc.output_path)) return {false, AccessError(doc.output_path)};
    MandateResult result = WriteWith(make_writer, doc);
    std::error_code ignored;
    if (!result.ok) {
        std::filesystem::remove(doc.output_path, ignored);
        return result;
    }
    std::error_code renamed;
    std::filesystem::rename(doc.output_path, final_path, renamed);
    if (renamed) {
        std::filesystem::remove(doc.output_path, ignored);
        return {false, AccessError(final_path)};
    }
    shell.OpenDocument(final_path);
    return result;
}

} // namespace kerbolt::mandate
