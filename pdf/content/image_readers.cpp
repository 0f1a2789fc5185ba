// The raster readers as the registry calls them (BMP, GIF, JPEG, PNG and TGA), their common road
// from source bytes to image object, and what every reader shares.
#include "pdf/content/image.h"

#include "pdf/content/bmp_reader.h"
#include "pdf/content/content.h"
#include "pdf/content/gif_reader.h"
#include "pdf/content/jpeg_reader.h"
#include "pdf/content/number_parsing.h"
#include "pdf/content/png_reader.h"
#include "pdf/content/tga_reader.h"
#include "pdf/writer/pdfa_rules.h"
#include "pdf/writer/writer.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace pagora::detail {

namespace {

// No picture a reader accepts comes from a larger file, so nothing larger is read into memory.
constexpr std::uint64_t kMaxFileBytes = 2 * kMaxSampleBytes;

// Every error raised or recorded by the readers here is reported under this operation name.
constexpr std::string_view kOperation = "DrawImage";

// Scales a colour fraction to a byte, rounding to the nearest value: 0.5 gives nearbyint(127.5) =
// 128 and 1 gives 255. A fraction below 0 or above about 1.002 raises an overflow error.
std::uint8_t ComponentByte(double fraction, std::string_view operation) {
    const double value = std::nearbyint(fraction * 255);
    // The negated test also catches NaN, because NaN fails both comparisons.
    if (!(value >= 0 && value <= 255)) RaiseError(kErrOverflow, operation);
    return static_cast<std::uint8_t>(value);
}

} // namespace

// A file larger than kMaxFileBytes is never read, so no reader sees more than that many bytes.
std::vector<std::uint8_t> ReadImageFile(const std::string& name, std::string_view operation) {
    return ReadCallerFile(name, kMaxFileBytes, operation);
}

std::string ReadImageFileAsString(const std::string& name, std::string_view operation) {
    return ReadCallerFileAsString(name, kMaxFileBytes, operation);
}

// The colour is parsed, passed through the archival conversion, and then read as up to three
// space-separated fractions after '#'. A result that does not start with '#' returns the mask with
// its default fields.
MaskColour ParseMaskColour(const Pagora::Members& m, std::string_view colour,
                           std::string_view operation) {
    const std::string parsed = ArchivalColor(m.writer, ParseColor(m, colour, operation).color);
    MaskColour mask;
    if (parsed.empty() || parsed.front() != '#') return mask;
    // For example, "#1 0.5 0" gives 255, 128 and 0. If fewer than three parts are present, the
    // later fields keep their defaults.
    const std::vector<std::string> parts = SplitText(parsed.substr(1), " ");
    std::uint8_t* components[] = {&mask.red, &mask.green, &mask.blue};
    for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) {
        *components[i] = ComponentByte(ReadNumber(parts[i]), operation);
    }
    return mask;
}

// Adapts a reader of bytes to PlaceRasterImage. When a file name is given, that file's bytes
// replace the caller's data.
void ReadRasterImage(Pagora::Members& m, std::size_t index, const std::string& name,
                     std::span<const std::uint8_t> data,
                     const std::function<RasterOutcome(std::span<const std::uint8_t>)>& read) {
    PlaceRasterImage(m, index, name, [&] {
        std::vector<std::uint8_t> file;
        if (!name.empty()) {
            file = ReadImageFile(name, kOperation);
            // data is captured by reference, so the reader sees the file's bytes. The span stays
            // valid only while the local vector lives, which is until read returns.
            data = file;
        }
        return read(data);
    });
}

// Runs the reader, turns its outcome into errors, writes the image object, and then fills the
// record. Every PdfError and bad_alloc is caught and recorded rather than passed on.
void PlaceRasterImage(Pagora::Members& m, std::size_t index, const std::string& name,
                      const std::function<RasterOutcome()>& read) {
    WriterState& s = m.writer;
    try {
        // read may throw, for example when ReadImageFile fails, and the handlers below catch that
        // as well.
        RasterOutcome outcome = read();
        // A picture that cannot be placed is always reported, whatever the reader's reason.
        if (outcome.error == kRefusedSilently) outcome.error = kErrInvalidCall;
        // A reader's error is reported before any damage it found.
        if (outcome.error != 0) RaiseError(outcome.error, kOperation);
        // Damaged data is never embedded: a viewer would show a broken or partial picture.
        if (outcome.damage != 0) RaiseError(outcome.damage, kOperation);
        // The unsigned cast turns a negative width or height into a huge value, so it is refused
        // as well.
        if (static_cast<std::uint32_t>(outcome.object.width) > kMaxImageSide ||
            static_cast<std::uint32_t>(outcome.object.height) > kMaxImageSide) {
            RaiseError(kErrOutOfMemory, kOperation);
        }
        // The resource name must be set before WriteImage writes the object.
        outcome.object.resource_name = ImageResourceName(s, index);
        const int number = WriteImage(s, outcome.object);
        // A CMYK picture is kept as its file coded it, and an archival document's RGB output
        // profile has no place for it: the picture stays, the claim goes.
        if (outcome.object.colour_space == "DeviceCMYK") {
            // A picture given as bytes is known by the alias it was added under.
            const ImageRecord& added = m.content.images.images[index];
            // The subject of the message is the file name, then the alias, and only then a generic
            // phrase.
            const std::string picture = !name.empty() ? name
                                        : added.alias ? "the picture added as " + added.name
                                                      : std::string("a picture given as bytes");
            DropPdfaClaim(s, kErrInvalidCall, kOperation, picture + " is a picture in CMYK");
        }

        // The record is filled only after WriteImage has returned. A failed placement therefore
        // leaves object_number as it was, which is 0 for a new record.
        ImageRecord& record = m.content.images.images[index];
        record.width = outcome.object.width;
        record.height = outcome.object.height;
        record.kind = outcome.kind;
        record.frame = outcome.frame;
        record.object_number = number;
        AddImageResource(s, index, number);
    } catch (const PdfError& error) {
        RecordError(s, error, kOperation, name);
    } catch (const std::bad_alloc&) {
        // Running out of memory while decoding or copying samples is recorded as the library's
        // out-of-memory error.
        RecordError(s, PdfError(kErrOutOfMemory, "", ErrorText(kErrOutOfMemory)), kOperation, name);
    }
}

// Copies only the decoded pixels and their geometry. Coding, colour space, filter and colour key
// are left for the caller to set.
void TakeDecoded(ImageObject& object, const DecodedImage& image) {
    object.samples.assign(image.samples.begin(), image.samples.end());
    object.palette.assign(image.palette.begin(), image.palette.end());
    object.width = image.width;
    object.height = image.height;
    object.bits = image.bits;
    object.mask.assign(image.mask.begin(), image.mask.end());
}

// BMP is the only reader here that honours a mask colour. Its reader reports no damage, only
// errors.
void ReadBmpImage(Pagora::Members& m, std::size_t index, const std::string& name,
                  std::string_view mask_colour, std::span<const std::uint8_t> data) {
    ReadRasterImage(m, index, name, data, [&](std::span<const std::uint8_t> bytes) {
        const BmpResult bmp = ReadBmp(bytes);
        RasterOutcome outcome;
        outcome.error = bmp.error;
        if (bmp.error != 0) return outcome;
        if (!mask_colour.empty()) {
            // A malformed colour raises a PdfError inside the lambda, and PlaceRasterImage records
            // it.
            const MaskColour mask = ParseMaskColour(m, mask_colour, "DrawImage");
            outcome.object.colour_key = ColourKeyFor(bmp.image, mask.red, mask.green, mask.blue);
        }
        TakeDecoded(outcome.object, bmp.image);
        outcome.object.coding = ImageCoding::kBmp;
        outcome.kind = ImageKind::kBmp;
        return outcome;
    });
}

void ReadGifImage(Pagora::Members& m, std::size_t index, const std::string& name, std::string_view,
                  std::span<const std::uint8_t> data) {
    // The frame is read from the record before placing, captured by value, and written back
    // through outcome.frame.
    const std::int16_t frame = m.content.images.images[index].frame;
    ReadRasterImage(m, index, name, data, [frame](std::span<const std::uint8_t> bytes) {
        const GifResult gif = ReadGif(bytes, frame);
        RasterOutcome outcome;
        outcome.error = gif.error;
        outcome.damage = gif.damage;
        if (gif.error != 0) return outcome;
        TakeDecoded(outcome.object, gif.image);
        // A decode with 24 bits of samples is written as plain RGB; anything else keeps the GIF
        // coding.
        outcome.object.coding = gif.image.bits == 24 ? ImageCoding::kRgb : ImageCoding::kGif;
        outcome.object.colour_key = gif.colour_key;
        outcome.kind = ImageKind::kGif;
        outcome.frame = frame;
        return outcome;
    });
}

// The JPEG data is embedded as it stands and not decoded. ReadJpeg only checks it and reports its
// geometry.
void ReadJpegImage(Pagora::Members& m, std::size_t index, const std::string& name, std::string_view,
                   std::span<const std::uint8_t> data) {
    ReadRasterImage(m, index, name, data, [](std::span<const std::uint8_t> bytes) {
        const JpegResult jpeg = ReadJpeg(bytes);
        RasterOutcome outcome;
        outcome.error = jpeg.error;
        if (jpeg.error != 0) return outcome;
        ImageObject& object = outcome.object;
        object.coding = ImageCoding::kJpeg;
        // Viewers refuse DCT data that does not begin with its start-of-image marker.
        object.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(jpeg.start), bytes.end());
        object.width = jpeg.width;
        object.height = jpeg.height;
        // There is one byte per component, so three components give 24.
        object.bits = jpeg.components * 8;
        object.colour_space = jpeg.colour_space;
        object.filter = "/DCTDecode ";
        // When Adobe inverted the CMYK samples, the decode array maps each of the four components
        // from 1 down to 0.
        if (jpeg.components == 4 && jpeg.inverted) object.decode = "1 0 1 0 1 0 1 0";
        outcome.kind = ImageKind::kJpegOrPng;
        return outcome;
    });
}

void ReadPngImage(Pagora::Members& m, std::size_t index, const std::string& name,
                  std::string_view /*mask_colour*/, std::span<const std::uint8_t> data) {
    // This reader bypasses ReadRasterImage so that a file's string buffer can go straight to
    // ReadPngFile and then be moved into the samples.
    PlaceRasterImage(m, index, name, [&] {
        // A file's own buffer becomes the samples: a large picture is never held twice.
        PngResult png =
            name.empty() ? ReadPng(data) : ReadPngFile(ReadImageFileAsString(name, "DrawImage"));
        RasterOutcome outcome;
        // A form refused without a record.
        outcome.error = png.error != 0 ? png.error : png.accepted ? 0 : kRefusedSilently;
        if (outcome.error != 0) return outcome;
        ImageObject& object = outcome.object;
        object.coding = png.indexed ? ImageCoding::kPngIndexed : ImageCoding::kPngDirect;
        // The decoded buffer is moved rather than copied, so png.data is empty afterwards.
        object.samples = std::move(png.data);
        object.palette.assign(png.palette.begin(), png.palette.end());
        object.width = png.width;
        object.height = png.height;
        object.bits = png.bits;
        object.colour_space = png.colour_space;
        object.filter = "/FlateDecode";
        object.colour_key = std::move(png.colour_key);
        object.mask.assign(png.mask.begin(), png.mask.end());
        outcome.kind = ImageKind::kJpegOrPng;
        return outcome;
    });
}

void ReadTgaImage(Pagora::Members& m, std::size_t index, const std::string& name, std::string_view,
                  std::span<const std::uint8_t> data) {
    // The TGA reader can report damage alongside a successful decode, and PlaceRasterImage refuses
    // such a picture.
    ReadRasterImage(m, index, name, data, [](std::span<const std::uint8_t> bytes) {
        const TgaResult tga = ReadTga(bytes);
        RasterOutcome outcome;
        outcome.error = tga.error;
        outcome.damage = tga.damage;
        if (tga.error != 0) return outcome;
        TakeDecoded(outcome.object, tga.image);
        // TGA pixels are always coded as RGB, whatever depth the decoder produced.
        outcome.object.coding = ImageCoding::kRgb;
        outcome.object.colour_key = tga.colour_key;
        outcome.kind = ImageKind::kTga;
        return outcome;
    });
}

} // namespace pagora::detail
