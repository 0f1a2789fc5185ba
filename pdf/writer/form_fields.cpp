// Form fields: DrawField queues a field of the page being built; the page's end writes one
// widget object per queued field, and the document's end gathers them into the form.
#include "pdf/writer/annotation_geometry.h"

#include "pdf/content/content.h"
#include "pdf/fonts/fonts.h"
#include "pdf/writer/annotations.h"
#include "pdf/writer/ascii_case.h"
#include "pdf/writer/field_appearance.h"
#include "pdf/writer/members.h"
#include "pdf/writer/pdfa_rules.h"
#include "pdf/writer/writer.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace pagora {
namespace {

// Param read as a whole number; a text that is no number raises error 13.
std::int32_t ParamNumber(const Pagora::FieldParam& param) {
    if (const auto* number = std::get_if<std::int32_t>(&param)) return *number;
    const std::string& text = std::get<std::string>(param);
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    double value = 0;
    if (first != std::string::npos) {
        const auto [end, error] =
            std::from_chars(text.data() + first, text.data() + last + 1, value);
        if (error != std::errc() || end != text.data() + last + 1 || value < -2147483648.0 ||
            value > 2147483647.0) {
            detail::RaiseError(detail::kErrTypeMismatch, "DrawField");
        }
    } else {
        detail::RaiseError(detail::kErrTypeMismatch, "DrawField");
    }
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// Param as the text of a push button's script; the omitted default (0) is no script.
std::string ParamScript(const Pagora::FieldParam& param) {
    if (const auto* number = std::get_if<std::int32_t>(&param))
        return *number == 0 ? std::string() : std::to_string(*number);
    return std::get<std::string>(param);
}

std::int32_t FieldFlags(std::int32_t options, detail::WriterState& s) {
    struct Bit {
        std::int32_t option;
        std::int32_t flag;
        int version;
    };
    static constexpr Bit kBits[] = {{8, 1, 0},          {16, 4096, 0},     {32, 8192, 0},
                                    {128, 2097152, 0},  {256, 4194304, 1}, {512, 8388608, 1},
                                    {1024, 16777216, 2}};
    std::int32_t flags = 0;
    for (const Bit& bit : kBits) {
        if ((options & bit.option) == 0) continue;
        flags += bit.flag;
        if (bit.version != 0) detail::RequireVersion(s, bit.version);
    }
    return flags;
}

std::string BorderStyle(std::int32_t options) {
    if (options & 131072) return "/S /D /D [ 1 1 ]";
    if (options & 524288) return "/S /I";
    if (options & 262144) return "/S /B";
    if (options & 1048576) return "/S /U";
    return "/S /S";
}

std::string CheckMark(std::int32_t options) {
    if (options & 4194304) return "5";
    if (options & 8388608) return "F";
    if (options & 2097152) return "l";
    if (options & 16777216) return "H";
    if (options & 33554432) return "n";
    return "4";
}

std::string ColorOperator(std::string_view color) {
    if (color.empty()) return "";
    switch (color[0]) {
    case '#':
        return detail::ColorComponents(color) + " rg ";
    case '@':
        return detail::ColorComponents(color) + " k ";
    case '%':
        return detail::ColorComponents(color) + " g ";
    default:
        return "";
    }
}

// What Param holds for the field type, read before anything is recorded so that a bad one adds
// nothing: the number of a text field or a choice, the script of a push button.
struct FieldParamValues {
    std::int32_t number = 0;
    std::string script;
};

FieldParamValues ReadFieldParam(detail::WriterState& s, std::int32_t field_type,
                                const Pagora::FieldParam& param) {
    FieldParamValues values;
    if (field_type == 5) {
        values.script = ParamScript(param);
        if (!values.script.empty()) detail::RefuseInPdfa(s, "DrawField", "a script");
    } else if (field_type == 0 || field_type == 2 || field_type == 3) {
        values.number = ParamNumber(param);
    }
    return values;
}

// The widget dictionary's beginning: its rectangle and its annotation flags.
std::string WidgetStart(detail::WriterState& s, float x, float y, float width, float height,
                        std::int32_t options) {
    int annotation_flags = (options & 1) ? 2 : 0;
    if ((options & 2) == 0) annotation_flags += 4;
    annotation_flags = detail::PdfaAnnotationFlags(s, annotation_flags);
    std::string dict = "<< /Type /Annot /Subtype /Widget \r /Rect [ " +
                       detail::AnnotationRect(s, x, y, width, height) + "]";
    if (annotation_flags != 0) dict += " /F " + std::to_string(annotation_flags) + " ";
    return dict;
}

// The widget's colours as the document writes them (an archival document's in RGB).
struct WidgetColors {
    std::string fill, line, text;
    bool no_fill = false, no_stroke = false;
};

WidgetColors WidgetColorsOf(const Pagora::Members& m) {
    const detail::ContentState& c = m.content;
    return {detail::ArchivalColor(m.writer, c.AppearanceFill()),
            detail::ArchivalColor(m.writer, c.line_color),
            detail::ArchivalColor(m.writer, c.text_color), c.no_fill, c.no_stroke};
}

// Whether the widget has a background: the fill colour, unless the options or the colour say
// none.
bool HasBackground(const WidgetColors& c, std::int32_t options) {
    return (options & 4) == 0 && !c.no_fill && detail::IsPlainColor(c.fill);
}

// Whether the widget has a border: the line colour given as RGB, unless the options say none.
bool HasBorder(const WidgetColors& c, std::int32_t options) {
    return !c.line.empty() && c.line[0] == '#' && !c.no_stroke && (options & 16384) == 0;
}

float BorderWidth(std::int32_t options) {
    return (options & 32768) ? 2.0f : (options & 65536) ? 3.0f : 1.0f;
}

// The widget's characteristics (the entries inside /MK): border and background colours and the
// turn; a border also adds its style to the dictionary.
std::string Characteristics(const WidgetColors& c, std::int32_t options, std::string& dict) {
    std::string characteristics;
    if (HasBackground(c, options))
        characteristics = " /BG [ " + detail::ColorComponents(c.fill) + " ] ";
    if (HasBorder(c, options)) {
        const char* width = (options & 32768) ? "2 " : (options & 65536) ? "3 " : "1 ";
        dict += "\r/BS << /Type /Border /W " + std::string(width) + BorderStyle(options) + ">>";
        characteristics = " /BC [ " + detail::ColorComponents(c.line) + " ] " + characteristics;
    }
    if (options & 67108864) {
        characteristics += "/R 90 ";
    } else if (options & 134217728) {
        characteristics += "/R 180 ";
    } else if (options & 268435456) {
        characteristics += "/R 270 ";
    }
    return characteristics;
}

void AddTextEntries(std::string& dict, std::int32_t ff, std::int32_t options, std::int32_t number) {
    dict += " /FT /Tx /Ff " + std::to_string(ff) + " ";
    if (options & 2048) {
        dict += "\r/Q 2 ";
    } else if (options & 4096) {
        dict += "\r/Q 1 ";
    }
    if (number > 0) dict += " /MaxLen " + std::to_string(number) + " ";
}

// The entries of the field's type, and what the field record keeps of the value for it.
void AddTypeEntries(detail::WriterState& s, detail::FormFieldRecord& field, std::int32_t type,
                    const std::string& value, std::int32_t options, std::int32_t ff,
                    const FieldParamValues& param, std::string& dict) {
    switch (type) {
    case 0:
        AddTextEntries(dict, ff, options, param.number);
        field.value = value;
        break;
    case 1:
    case 4:
        if (type == 4) ff += 32768 + 16384;
        dict += " /FT /Btn /Ff " + std::to_string(ff);
        // The ticked state is named the same in the value and the appearance state, so that
        // viewers draw the mark; an unticked field names the off state.
        dict += detail::LowerAscii(value) == "true" ? " /V /Yes /AS /Yes /DV /Yes "
                                                    : " /V /Off /AS /Off ";
        field.caption = type == 1 ? CheckMark(options) : "l";
        break;
    case 2:
    case 3: {
        if (type == 3) ff += 131072;
        dict += " /FT /Ch /Ff " + std::to_string(ff) + " ";
        field.value = value;
        // A default beyond the options would name no option: it is ignored.
        const auto count = static_cast<std::int32_t>(detail::SplitText(value, "|").size());
        if (param.number >= 1 && param.number <= count) field.default_option = param.number - 1;
        break;
    }
    default: // push button
        dict += " /FT /Btn /Ff " + std::to_string(ff + 65536);
        field.caption = value;
        if (!param.script.empty()) {
            field.action = " /A << /S /JavaScript /JS " + detail::FieldScriptMark(s, param.script) +
                           " 0 R >> ";
        }
        break;
    }
}

// What the appearance streams of an archival document draw for the field.
detail::FieldLook FieldLookFor(const Pagora::Members& m, const detail::FormFieldRecord& field,
                               std::int32_t type, float width, float height,
                               const std::string& value, std::int32_t options, float size) {
    const detail::WriterState& s = m.writer;
    const WidgetColors c = WidgetColorsOf(m);
    detail::FieldLook look;
    look.field_type = type;
    look.width = std::fabs(width * s.scale_factor);
    look.height = std::fabs(height * s.scale_factor);
    look.value = type == 5 ? field.caption : value;
    look.default_option = field.default_option;
    look.mark = field.caption;
    look.options = options;
    if (HasBackground(c, options)) look.background = detail::ColorOperator(m, c.fill, "", true);
    if (HasBorder(c, options)) {
        look.border = detail::ColorOperator(m, c.line, "", false);
        look.border_width = BorderWidth(options);
    }
    look.font = detail::FormatName(s.resource_prefix + detail::CurrentFontResourceName(m));
    look.font_size = size;
    if (detail::IsPlainColor(c.text)) {
        look.text_fill = detail::ColorOperator(m, c.text, "", true);
        look.text_stroke = detail::ColorOperator(m, c.text, "", false);
    }
    look.font_record = detail::CurrentFontRecord(m);
    return look;
}

} // namespace

namespace {

// The text state a field found, given back when the field is drawn: a font the field chose for
// itself is no font the caller chose, and text after the field must not draw with it.
class KeptTextState {
public:
    explicit KeptTextState(Pagora::Members& m) : m_(m), saved_(detail::SaveCurrentFont(m)) {}
    KeptTextState(const KeptTextState&) = delete;
    KeptTextState& operator=(const KeptTextState&) = delete;
    ~KeptTextState() { detail::RestoreCurrentFont(m_, std::move(saved_)); }

private:
    Pagora::Members& m_;
    detail::SavedFont saved_;
};

} // namespace

void Pagora::DrawField(const std::string& FieldName, std::int32_t FieldType, float X, float Y,
                       float xDim, float YDim, const std::string& Value, const FieldParam& Param,
                       const std::string& Tooltip, std::int32_t Options) try {
    // A field of no known type would be a widget without a field type.
    if (FieldType < 0 || FieldType > 5) return;
    detail::RefuseNulName(FieldName, "DrawField");
    auto& s = m_->writer;

    const FieldParamValues param = ReadFieldParam(s, FieldType, Param);
    const std::int32_t ff = FieldFlags(Options, s);
    std::string dict = WidgetStart(s, X, Y, xDim, YDim, Options);
    const WidgetColors colors = WidgetColorsOf(*m_);
    std::string characteristics = Characteristics(colors, Options, dict);
    detail::FormFieldRecord field;
    AddTypeEntries(s, field, FieldType, Value, Options, ff, param, dict);

    // A field drawn before any font was chosen still needs a font in its appearance string and
    // in the form's resources, or viewers reject the string: it gets the default family, and
    // the size the caller set stays as it was.
    const KeptTextState found(*m_);
    if (detail::CurrentFontResourceName(*m_).empty()) {
        const float caller_size = detail::CurrentFontSize(*m_);
        SetFont("Arial");
        detail::SetCurrentFontSize(*m_, caller_size);
    }

    // The font is named as the form's resources name it, with the document's prefix.
    const std::string font_name =
        detail::FieldFontResourceName(*m_, FieldType == 5 ? field.caption : Value);
    const float size = (Options & 8192) ? 0.0f : detail::CurrentFontSize(*m_);
    std::string appearance;
    if (!font_name.empty()) appearance = font_name + " ";
    appearance += detail::FormatReal(s, size) + " Tf " + ColorOperator(colors.text);

    if (s.pdfa_mode) {
        field.appearance_streams = detail::WriteFieldAppearance(
            s, FieldLookFor(*m_, field, FieldType, xDim, YDim, Value, Options, size));
    }

    field.name = FieldName;
    field.charset = detail::CurrentFontEncoding(*m_);
    field.field_dict = std::move(dict);
    field.characteristics = std::move(characteristics);
    field.tooltip = Tooltip;
    field.field_type = FieldType;
    field.appearance = std::move(appearance);
    detail::AppendRecord(s.form_fields, s.memory_factor) = std::move(field);
} catch (...) {
    detail::RethrowFailure("DrawField");
}

namespace detail {

namespace {

// Root fields one array lists: the last slot goes to the group that holds the fields after them.
constexpr std::size_t kFieldsPerLevel = kMaxArrayElements - 1;

// The entries of a widget that hold its value, its options or its caption, each in the field's
// charset, with its characteristics.
std::string ValueEntries(WriterState& s, const FormFieldRecord& field) {
    const auto text_string = [&s, &field](std::string_view value) {
        return FormatTextString(s, value, field.charset);
    };
    switch (field.field_type) {
    case 0: {
        const std::string v = text_string(field.value);
        return " /MK <<" + field.characteristics + ">> \r /V " + v + " /DV " + v + " ";
    }
    case 2:
    case 3: {
        const std::vector<std::string> options = SplitText(field.value, "|");
        std::string text = " /MK <<" + field.characteristics + ">> /Opt [ ";
        for (const std::string& option : options)
            text += text_string(option);
        text += " ] ";
        if (field.default_option >= 0 &&
            static_cast<std::size_t>(field.default_option) < options.size()) {
            const std::string d =
                text_string(options[static_cast<std::size_t>(field.default_option)]);
            text += " /DV " + d + " /V " + d;
        }
        return text;
    }
    case 1:
    case 4:
    case 5:
        // A push button's caption is its label; a check mark's is a code of the mark's font.
        return " /MK << /CA " +
               (field.field_type == 5 ? text_string(field.caption)
                                      : FormatLiteral(s, field.caption)) +
               " " + field.characteristics + ">> ";
    default:
        return "";
    }
}

// Writes one pending field's widget, at a level of the field tree, naming page_object.
void WriteFormWidget(WriterState& s, const FormFieldRecord& field, std::size_t level,
                     int page_object) {
    const int n = BeginIndirectObject(s, 0);
    std::string text = field.field_dict + " /DA " + FormatLiteral(s, field.appearance) + " /T " +
                       FormatTextString(s, field.name, field.charset);
    if (!field.tooltip.empty()) text += " /TU " + FormatTextString(s, field.tooltip, field.charset);
    text += ValueEntries(s, field);
    const std::string reference = std::to_string(n) + " 0 R ";
    if (!field.additional_actions.empty()) {
        text += " /AA << " + field.additional_actions + " >> ";
        if (field.calculated) s.calculation_order += reference;
    }
    text += field.action + field.appearance_streams;
    if (level > 0) text += " /Parent " + std::to_string(s.field_groups[level - 1]) + " 0 R";
    text += " /P " + std::to_string(page_object) + " 0 R >>";
    WriteFileLine(s, text);
    (level == 0 ? s.field_refs : s.field_group_kids[level - 1]) += reference;
    if (!s.in_object) s.page_annots += reference;
    EndIndirectObject(s);
}

} // namespace

void WriteFormWidgets(WriterState& s, int page_object) {
    // The groups the pending fields hang under take their numbers first, so that the widgets
    // are followed directly by the page object they name.
    const std::size_t pending = s.form_fields.size();
    const std::size_t last_level =
        pending == 0 ? 0 : (s.fields_written + pending - 1) / kFieldsPerLevel;
    while (s.field_groups.size() < last_level) {
        s.field_groups.push_back(++s.last_object_number);
        s.field_group_kids.emplace_back();
    }
    if (page_object == 0)
        page_object = s.last_object_number + static_cast<int>(s.form_fields.size()) + 1;
    for (const FormFieldRecord& field : s.form_fields)
        WriteFormWidget(s, field, s.fields_written++ / kFieldsPerLevel, page_object);
    // Written fields are no longer pending: a later overlay or page end never writes them again.
    s.form_fields.clear();
}

void WriteFieldGroups(WriterState& s) {
    for (std::size_t g = 0; g < s.field_groups.size(); ++g) {
        BeginIndirectObject(s, s.field_groups[g]);
        std::string kids = s.field_group_kids[g];
        if (g + 1 < s.field_groups.size()) kids += std::to_string(s.field_groups[g + 1]) + " 0 R ";
        std::string parent;
        if (g > 0) parent = "/Parent " + std::to_string(s.field_groups[g - 1]) + " 0 R ";
        WriteFileLine(s, "<< " + parent + "/Kids [" + kids + "] >>");
        EndIndirectObject(s);
    }
    if (!s.field_groups.empty()) s.field_refs += std::to_string(s.field_groups[0]) + " 0 R ";
}

} // namespace detail
} // namespace pagora
