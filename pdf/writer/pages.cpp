// Pages: beginning, ending, overlays and page order.
#include "pdf/writer/writer.h"

#include "pdf/content/content.h"
#include "pdf/writer/annotations.h"
#include "pdf/writer/members.h"
#include "pdf/writer/pdfa_rules.h"

#include <optional>
#include <utility>

namespace pagora {
namespace {

// What every page and overlay starts with.
void ResetPageTextState(detail::ContentState& s) {
    s.current_x = 0.0f;
    s.current_y = 0.0f;
    s.line_spacing = 1.0f;
    s.path_open = false;
}

std::string Reference(int number) {
    return std::to_string(number) + " 0 R ";
}

// A page whose content its temporary files failed is written whole without it; the error goes
// to the caller once the page is, and EndDoc, which may have ended the page itself, finishes
// the document before it tells.
void RaiseLostContent(detail::WriterState& s, const std::optional<PdfError>& lost) {
    if (!lost) return;
    s.page_content_lost = true;
    throw *lost;
}
// What an ending page's numbers are written as, formatted while the page is still open so that
// an unusable size fails before anything of the page is written: the head of its content (the
// margins' placement and clip) and the sizes of its dictionary.
struct PageFrame {
    std::string head;
    std::string width;
    std::string height;
    std::string duration;
};

PageFrame FramePage(const detail::WriterState& s) {
    PageFrame frame;
    frame.head = "1 0 0 -1 " + detail::FormatReal(s, s.margin_left) + " " +
                 detail::FormatReal(s, s.page_height - s.margin_top) + " cm \r";
    if (s.clip_to_margins) {
        frame.head +=
            "0 0 " + detail::FormatReal(s, s.page_width - s.margin_right - s.margin_left) + " " +
            detail::FormatReal(s, s.page_height - s.margin_bottom - s.margin_top) + " re W n\r";
    }
    frame.width = detail::FormatReal(s, s.page_width);
    frame.height = detail::FormatReal(s, s.page_height);
    frame.duration = s.kept.page_transition.empty() ? std::string()
                                                    : detail::FormatReal(s, s.kept.page_duration);
    return frame;
}

// The object numbers of the page's opening and closing scripts; 0 for none.
struct PageActions {
    int open_script = 0;
    int close_script = 0;
};

// Writes the scripts an ending page carries. The fields' scripts come first, in the order they
// were given.
PageActions WritePageActions(detail::WriterState& s) {
    if (!s.form_fields.empty()) detail::WriteFieldScripts(s);
    PageActions actions;
    // An archival document runs no scripts, whenever they were recorded.
    if (s.pdfa_mode) return actions;
    if (!s.page_open_script.empty())
        actions.open_script = detail::WriteTextStream(s, s.page_open_script);
    if (!s.page_close_script.empty())
        actions.close_script = detail::WriteTextStream(s, s.page_close_script);
    return actions;
}

// Writes the page's widgets and its content stream, numbering the page object after them; gives
// back the error of content its temporary files lost, which is raised once the page is whole.
std::optional<PdfError> WritePageContent(detail::WriterState& s, detail::PageRecord& page,
                                         const std::string& head, detail::HeldPageContent& held) {
    // Widgets come right before the page object, whose number they name.
    if (!s.form_fields.empty()) {
        detail::WriteFormWidgets(s, 0);
    }
    const int content = detail::BeginIndirectObject(s, s.last_object_number + 2);
    page.object_number = content - 1;
    detail::WriteFileLine(s, "<<");
    detail::PdfaCheckContent(s, head);
    detail::PdfaCheckContent(s, held);
    std::optional<PdfError> lost = detail::WriteContentStream(s, head, held);
    detail::EndIndirectObject(s);
    return lost;
}

std::string RotateEntry(int page_view) {
    switch (page_view) {
    case 1:
        return "/Rotate 270\r";
    case 2:
        return "/Rotate 180\r";
    case 3:
        return "/Rotate 90\r";
    default:
        return std::string();
    }
}

std::string ActionsEntry(const PageActions& actions) {
    if (actions.open_script == 0 && actions.close_script == 0) return std::string();
    std::string entry = "\n/AA <<";
    if (actions.open_script != 0) {
        entry += " /O << /Type /Action /S /JavaScript /JS " + std::to_string(actions.open_script) +
                 " 0 R >>\r";
    }
    if (actions.close_script != 0) {
        entry += " /C << /Type /Action /S /JavaScript /JS " + std::to_string(actions.close_script) +
                 " 0 R >>\r";
    }
    entry += ">> ";
    return entry;
}

// Records where the page's user space lies and builds its dictionary; its resources are written
// on the way.
std::string PageDictionary(detail::WriterState& s, detail::PageRecord& page, const PageFrame& frame,
                           const PageActions& actions) {
    std::string dictionary = "/Parent 1 0 R \r" + RotateEntry(s.page_view);
    const std::string box = "[0 0 " + frame.width + " " + frame.height + "]\r";
    page.height = s.page_height;
    page.left = s.margin_left;
    page.top = s.margin_top;
    dictionary += "/MediaBox " + box + "/CropBox " + box + "/BleedBox " + box + "/Resources " +
                  detail::EndPageResources(s, page) + " 0 R";
    if (!s.kept.page_transition.empty()) {
        dictionary += "\r/Dur " + frame.duration + " /Trans " + s.kept.page_transition;
    }
    dictionary += ActionsEntry(actions);
    dictionary += ">>";
    return dictionary;
}

} // namespace

int Pagora::BeginPage(int PageNumber) try {
    auto& s = m_->writer;
    EndPage(); // also closes an overlay left open
    const std::size_t index = s.pages.size();
    detail::AppendRecord(s.pages, s.memory_factor);
    const int count = detail::PageCount(s);
    // A position outside the document would leave positions without a page: append instead.
    if (PageNumber < 1 || PageNumber > count) PageNumber = count;
    try {
        s.page_order.insert(static_cast<std::size_t>(PageNumber - 1), index);
    } catch (...) {
        s.pages.pop_back(); // a page without a position would never be written
        throw;
    }
    if (PageNumber < count) {
        // Targets name page positions: those from the inserted one on follow their pages.
        const auto follow = [PageNumber](int& page) {
            if (page >= PageNumber) ++page;
        };
        for (detail::DestinationRecord& d : s.destinations)
            follow(d.page);
        // The title's item keeps its page.
        for (std::size_t i = 1; i < s.bookmarks.size(); ++i)
            follow(s.bookmarks[i].page);
    }
    s.current_page = PageNumber;
    s.page_annots.clear();
    s.page_open_script.clear();
    s.page_close_script.clear();
    detail::DropPageContent(s);
    s.in_page = true;
    s.overlay_open = false;
    s.page_resources = {};
    ResetPageTextState(m_->content);
    detail::StartPageState(*m_);
    if (!s.auto_objects.empty()) detail::PlaceAutoObjects(*m_, false);
    s.page_view = s.default_page_view;
    s.kept.page_transition = s.kept.default_transition;
    s.kept.page_duration = s.kept.default_duration;
    s.form_fields.clear();
    s.field_scripts.clear();
    return s.current_page;
} catch (...) {
    detail::RethrowFailure("BeginPage");
}

void Pagora::EndPage() try {
    auto& s = m_->writer;
    if (!s.in_page) return;
    if (s.overlay_open) {
        EndOnPage();
        return;
    }
    // Everything that can fail without a file or on unusable sizes fails while the page is still
    // open: a page counted but never written would leave its place in the page tree empty.
    if (!s.output) detail::RaiseError(detail::kErrBadFileNumber, "EndPage");
    PageFrame frame = FramePage(s);

    if (!s.auto_objects.empty()) detail::PlaceAutoObjects(*m_, true);
    s.in_page = false;
    // The page's content is held once on its way to the file, not copied beside itself.
    const std::string head = std::move(frame.head);
    detail::HeldPageContent held = detail::TakePageContent(s);

    const PageActions actions = WritePageActions(s);
    // The open page is the last one begun, wherever its position.
    detail::PageRecord& page = s.pages.back();
    const std::optional<PdfError> lost = WritePageContent(s, page, head, held);

    std::string dictionary = PageDictionary(s, page, frame, actions);
    page.annots = s.page_annots;
    page.dictionary = std::move(dictionary);
    if (s.page_annots.find("##") != std::string::npos)
        detail::MarkPlaceholders(s, s.pages.size() - 1);
    RaiseLostContent(s, lost);
} catch (...) {
    detail::RethrowFailure("EndPage");
}

void Pagora::BeginOnPage(int PageNumber) try {
    auto& s = m_->writer;
    // Only a finished page can take an overlay; checked before anything is written.
    if (PageNumber < 1 || PageNumber > detail::PageCount(s))
        detail::RaiseError(detail::kErrSubscript, "BeginOnPage");
    EndPage(); // also closes an overlay left open
    if (detail::PageAt(s, PageNumber).object_number == 0)
        detail::RaiseError(detail::kErrSubscript, "BeginOnPage");
    s.current_page = PageNumber;
    detail::DropPageContent(s);
    s.in_page = true;
    s.overlay_open = true;
    s.page_resources = {};
    detail::StartOverlayColours(*m_);
    ResetPageTextState(m_->content);
    s.page_annots.clear();
} catch (...) {
    detail::RethrowFailure("BeginOnPage");
}

void Pagora::EndOnPage() try {
    auto& s = m_->writer;
    if (!s.in_page) return;
    // A page that was not reopened is ended by EndPage; writing it as an overlay would leave
    // the page itself unwritten.
    if (!s.overlay_open) detail::RaiseError(detail::kErrInvalidCall, "EndOnPage");
    s.in_page = false;
    s.overlay_open = false;
    // Fields drawn on an overlay belong to the reopened page.
    if (!s.form_fields.empty()) {
        detail::WriteFieldScripts(s);
        detail::WriteFormWidgets(s, detail::PageAt(s, s.current_page).object_number);
    }
    const int number = detail::BeginIndirectObject(s, 0);
    detail::WriteFileLine(s, "<<");
    detail::HeldPageContent content = detail::TakePageContent(s);
    detail::PdfaCheckContent(s, content);
    // With no head, the same stream WriteStream writes of the content.
    const std::optional<PdfError> lost = detail::WriteContentStream(s, {}, content);
    detail::EndIndirectObject(s);
    detail::PageRecord& page = detail::PageAt(s, s.current_page);
    if (page.resources < 0) {
        // The page's own content may name anything every page names: resources of its own, made
        // for the overlay's copies, name all of that.
        s.page_resources.whole_page = true;
        const std::string resources = detail::EndPageResources(s, page);
        if (resources != "2") {
            page.dictionary = detail::ReplaceText(page.dictionary, "/Resources 2 0 R",
                                                  "/Resources " + resources + " 0 R", 0, 1);
        }
    } else {
        detail::EndPageResources(s, page);
    }
    page.annots += s.page_annots;
    if (s.page_annots.find("##") != std::string::npos)
        detail::MarkPlaceholders(s, s.page_order[static_cast<std::size_t>(s.current_page - 1)]);
    page.extra_contents += Reference(number);
    RaiseLostContent(s, lost);
} catch (...) {
    detail::RethrowFailure("EndOnPage");
}

void Pagora::SwapPages(int FirstPage, int SecondPage) try {
    auto& s = m_->writer;
    const int count = detail::PageCount(s);
    if (FirstPage < 1 || SecondPage < 1 || FirstPage > count || SecondPage > count ||
        FirstPage == SecondPage) {
        return;
    }
    // A position whose page is still being drawn has no page yet to move.
    if (detail::PageAt(s, FirstPage).object_number == 0 ||
        detail::PageAt(s, SecondPage).object_number == 0) {
        detail::RaiseError(detail::kErrInvalidCall, "SwapPages");
    }
    std::swap(s.page_order[static_cast<std::size_t>(FirstPage - 1)],
              s.page_order[static_cast<std::size_t>(SecondPage - 1)]);
    auto swap_page = [&](int& page) {
        if (page == FirstPage) {
            page = SecondPage;
        } else if (page == SecondPage) {
            page = FirstPage;
        }
    };
    for (detail::DestinationRecord& d : s.destinations)
        swap_page(d.page);
    if (s.bookmarks.size() > 1) {
        for (detail::BookmarkRecord& b : s.bookmarks)
            swap_page(b.page);
    }
} catch (...) {
    detail::RethrowFailure("SwapPages");
}

} // namespace pagora
