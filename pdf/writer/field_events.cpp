// Scripts attached to the triggers of the form fields of the page being built.
#include "pdf/writer/annotations.h"
#include "pdf/writer/members.h"
#include "pdf/writer/writer.h"

#include <array>
#include <string>

namespace pagora {

namespace {

// Takes the entry of one trigger (its key, then the action dictionary) out of a field's list of
// trigger entries, which each end with ">> ".
void RemoveTrigger(std::string& entries, const std::string& key) {
    const std::string start = key + "<<";
    for (std::size_t at = entries.find(start); at != std::string::npos;
         at = entries.find(start, at + 1)) {
        if (at != 0 && (at < 3 || entries.compare(at - 3, 3, ">> ") != 0)) continue;
        const std::size_t end = entries.find(">> ", at);
        entries.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
        return;
    }
}

} // namespace

namespace detail {

std::string FieldScriptMark(WriterState& s, std::string_view script) {
    AppendRecord(s.field_scripts, s.memory_factor) = std::string(script);
    // Control characters no entry of a field holds otherwise.
    return "\x01" + std::to_string(s.field_scripts.size() - 1) + "\x02";
}

void WriteFieldScripts(WriterState& s) {
    for (std::size_t i = 0; i < s.field_scripts.size(); ++i) {
        const std::string mark = "\x01" + std::to_string(i) + "\x02";
        bool referred = false;
        for (const FormFieldRecord& field : s.form_fields) {
            referred = referred || field.action.find(mark) != std::string::npos ||
                       field.additional_actions.find(mark) != std::string::npos;
        }
        if (!referred) continue;
        const std::string number = std::to_string(WriteTextStream(s, s.field_scripts[i]));
        for (FormFieldRecord& field : s.form_fields) {
            field.action = ReplaceText(field.action, mark, number);
            field.additional_actions = ReplaceText(field.additional_actions, mark, number);
        }
    }
    s.field_scripts.clear();
}

} // namespace detail

void Pagora::OnFieldEvent(int OnEvent, const std::string& FieldName,
                          const std::string& Action) try {
    detail::RefuseNulName(FieldName, "OnFieldEvent");
    auto& s = m_->writer;
    if (s.pdfa_mode || Action.empty() || s.form_fields.empty()) return;
    static constexpr std::array<const char*, 10> kKeys = {" /A ",  " /D ", " /E ", " /X ", " /Fo ",
                                                          " /Bl ", " /K ", " /V ", " /C ", " /F "};
    if (OnEvent < 0 || OnEvent >= static_cast<int>(kKeys.size())) return;
    // Written with the fields, and only while a field refers to it (WriteFieldScripts).
    const std::string action =
        "<< /S /JavaScript /JS " + detail::FieldScriptMark(s, Action) + " 0 R >> ";
    for (auto field_at = s.form_fields.rbegin(); field_at != s.form_fields.rend(); ++field_at) {
        detail::FormFieldRecord& field = *field_at;
        const bool match =
            field.name == FieldName || (field.name.size() > FieldName.size() &&
                                        field.name.compare(0, FieldName.size(), FieldName) == 0 &&
                                        field.name[FieldName.size()] == '.');
        if (!match) continue;
        const std::string key = kKeys[static_cast<std::size_t>(OnEvent)];
        const std::string entry = key + action;
        if (OnEvent == 0) {
            field.action = entry;
        } else {
            // A trigger holds one script: a later call replaces the earlier one, as it does for
            // the click action, rather than writing the key twice.
            RemoveTrigger(field.additional_actions, key);
            field.additional_actions += entry;
            if (OnEvent == 8) field.calculated = true;
        }
    }
} catch (...) {
    detail::RethrowFailure("OnFieldEvent");
}

} // namespace pagora
