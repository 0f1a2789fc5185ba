// Seeded schedules of three computers and the operator against the memory server, each checked
// as the simulation checks it (see sync_simulation.h). The long run is bench/sync_schedules.
#include "tests/app/core/web/sync_simulation.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using testing_support::RunSyncSchedule;

// A short run of seeds that end agreed: a few seconds under the sanitizers.
TEST(SyncSchedules, SeededSchedulesEndAgreedWithEverySaveAndMark) {
    const testing_support::TempDir dir;
    int kills = 0;
    for (const std::uint64_t seed :
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) {
        const auto result = RunSyncSchedule(seed, (dir.Path() / "run").string());
        kills += result.kills;
        ASSERT_TRUE(result.passed) << "seed " << seed << ": " << result.failure;
    }
    // Schedules that end no computer would check little.
    EXPECT_GT(kills, 0);
}

// Seeds the runs found failing, each named by what it found.
struct FoundSeed {
    const char* name;
    std::uint64_t seed;
};

const FoundSeed kFoundSeeds[] = {
    // A ticket recorded and never printed, on a computer ended before its upload, keeps the
    // reference another computer printed.
    {"AnUnprintedTicketKeepsAPrintedReference", 12},
    // The contact window of a computer that had not taken in another's IBAN wrote it empty.
    {"AnEmptyFieldWhereTheFileHadNoLineIsNoChange", 181},
    // The copy an upload moved aside gave back program values older than the upload's.
    {"TheCopyMovedAsideGivesOnlyTheOperatorsEdits", 134},
    // A base left behind by an ended program made a mark the operator deleted count as this
    // computer's.
    {"AMarkTheOperatorDeletedStaysDeleted", 30},
    // A ticket written at the file's end, after the operator's sections, left two copies that
    // merge the same and differ in bytes.
    {"ANewTicketTakesItsPlaceAmongTheSections", 1},
    // A copy left beside took the rule of the copy moved aside and brought a deleted mark back.
    {"ACopyLeftBesideBringsNoMarkBack", 28},
    // A ticket never printed kept the reference of a paper another computer had moved to a free
    // number.
    {"ATicketNeverPrintedGivesUpAPrintedReference", 69},
    // The same, found only after every computer had synchronised once: the third round.
    {"AReferenceGivenUpLateReachesEveryComputer", 81},
    // A program ended after its upload arrived and before it forgot what it had sent counted a
    // mark the operator deleted since as its own.
    {"WhatTheServerHeldIsForgottenBeforeTheBaseMoves", 445},
    // A copy moved aside that the server would only let be emptied stayed there for good.
    {"AnEmptiedCopyMovedAsideIsLetGo", 108},
    // A copy another computer's upload moved aside, read against an older base, gave back a mark
    // the operator had set before that upload and deleted after it.
    {"ACopyMovedAsideByAnotherUploadGivesNoEditTheCopyInPlaceMayHaveUndone", 50},
    // A printed ticket another computer had taken in and moved to a free number was recorded
    // again by its own computer under a third number.
    {"APrintedTicketMovedByAnotherComputerStaysOneRecord", 910},
    // An operator's edit a computer had sent, and never saw arrive, beat the operator's later
    // deletion, which put the key back as that computer's older base had it.
    {"AnOperatorsEditSentAndChangedSinceGoesAsTheServerHoldsIt", 110},
    // A name saved on a computer that never agreed with the server, then refused by the server,
    // counted as sent and lost to an older copy.
    {"ARefusedUploadLeavesWhatItSentThisComputersChange", 1323},
    // An IBAN saved and sent, on a computer ended before it agreed, lost to the older IBAN its
    // save had replaced, which the server still held.
    {"ASentValueOutlivesTheValueItReplaced", 4683},
    // A ticket never printed that a computer had taken in from another's temporary upload kept
    // its old reference there after its own computer gave it a new one: two records, one paper.
    {"ACopyOfATicketFollowsTheReferenceItsComputerGaveIt", 5367},
    // A ticket never printed, moved to a free number, was given its own reference again as its
    // new one, and its note forgot it: a paper printed later under that reference named two
    // records.
    {"ATicketNeverPrintedTakesAReferenceNobodyCarries", 5730},
};

class FoundSchedule : public ::testing::TestWithParam<FoundSeed> {};

TEST_P(FoundSchedule, EndsAgreedWithEverySaveAndMark) {
    const testing_support::TempDir dir;
    const auto result = RunSyncSchedule(GetParam().seed, (dir.Path() / "run").string());
    EXPECT_TRUE(result.passed) << result.failure;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FoundSchedule, ::testing::ValuesIn(kFoundSeeds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
