// What the user reads of a server's faults, in the four languages: a refusal names a full disk
// apart from other refusals, the copies the server keeps are named, and a reference printed twice
// is explained by what is true whatever kept the first ticket from the server.
#include "app/core/texts/texts.h"
#include "app/core/texts/transfer_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kerbolt::texts {
namespace {

TEST(ServerFaultTexts, EachLanguageNamesTheFaultAndWhatItConcerns) {
    std::set<std::string> refused;
    for (const int language : {kFrench, kGerman, kEnglish, kItalian}) {
        SCOPED_TRACE(language);
        const std::string full = ServerRefusedMessage(language, /*no_space=*/true);
        const std::string other = ServerRefusedMessage(language, /*no_space=*/false);
        EXPECT_NE(full, other);
        refused.insert(full);
        refused.insert(other);
        const std::string kept = KeptOnServerMessage(language, {"000NZFAP.previous", "X.part"});
        EXPECT_NE(kept.find("000NZFAP.previous, X.part"), std::string::npos) << kept;
        EXPECT_NE(SharedReferenceMessage(language, {"000NZFAP-2"}).find("000NZFAP-2"),
                  std::string::npos);
    }
    EXPECT_EQ(refused.size(), 8u);
    // A ticket numbered while the server refused the file was printed by a computer that did
    // reach the server: the message does not say otherwise.
    EXPECT_EQ(SharedReferenceMessage(kFrench, {"000NZFAP-2"}).find("n'atteignait pas"),
              std::string::npos);
    EXPECT_NE(ServerRefusedMessage(kEnglish, true).find("disk is full"), std::string::npos);
}

} // namespace
} // namespace kerbolt::texts
