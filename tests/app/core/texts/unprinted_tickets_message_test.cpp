// The start-up's message about tickets recorded but never printed names each ticket's plates and
// new reference, and speaks of one ticket in the singular, of several in the plural.
#include "app/core/texts/texts.h"
#include "app/core/texts/transfer_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerbolt::texts {
namespace {

// The two lists differ only in count, so any difference in the messages' first and last words
// comes from the singular and plural wording alone.
TEST(UnprintedTicketsMessage, NamesEveryTicketInTheSingularForOneAndThePluralForSeveral) {
    const std::vector<UnprintedTicketText> one = {{"FR 5", "000000000000000000000000042"}};
    const std::vector<UnprintedTicketText> two = {{"FR 5", "000000000000000000000000042"},
                                                  {"VS 7", "000000000000000000000000043"}};
    struct Case {
        int language;
        const char* one_begins;
        const char* one_ends;
        const char* several_begin;
        const char* several_end;
    };
    // Each language gives the start and end of the message for one ticket and for several; the
    // fragments pin the words whose grammatical number changes between the two.
    const Case cases[] = {
        {kFrench, "Ce ticket a été", "pour lui.", "Ces tickets ont été", "pour eux."},
        {kGerman, "Dieser Beleg wurde", "Für ihn wurde kein Beleg gedruckt.", "Diese Belege wurden",
         "Für sie wurde kein Beleg gedruckt."},
        {kEnglish, "This ticket was recorded but never printed", "printed for it.",
         "These tickets were recorded but never printed", "printed for them."},
        {kItalian, "Questo ticket è stato", "Per esso non è stato stampato alcun ticket.",
         "Questi ticket sono stati", "Per loro non è stato stampato alcun ticket."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const std::string single = UnprintedTicketsMessage(c.language, one);
        const std::string several = UnprintedTicketsMessage(c.language, two);
        // rfind with a start position of 0 only tests for a match at the very beginning, so it
        // returns 0 exactly when the message starts with the fragment, and npos otherwise.
        EXPECT_EQ(single.rfind(c.one_begins, 0), 0u) << single;
        EXPECT_TRUE(single.ends_with(c.one_ends)) << single;
        EXPECT_EQ(several.rfind(c.several_begin, 0), 0u) << several;
        EXPECT_TRUE(several.ends_with(c.several_end)) << several;
        // The plural message must name every ticket it was given, by its plates and by its
        // reference, not just the first.
        for (const UnprintedTicketText& t : two) {
            EXPECT_NE(several.find(t.plates), std::string::npos) << several;
            EXPECT_NE(several.find(t.reference), std::string::npos) << several;
        }
        // The singular message is checked for its one ticket's plates and reference as well, so
        // the singular wording does not drop the details.
        EXPECT_NE(single.find("FR 5"), std::string::npos) << single;
        EXPECT_NE(single.find(one[0].reference), std::string::npos) << single;
    }
}

} // namespace
} // namespace kerbolt::texts
