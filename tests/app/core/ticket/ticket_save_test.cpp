/*
 * Tests the print's entry check and the saving of a ticket. CheckPrintEntry is called on its own
 * and refuses bad input before anything is written. The TicketSave fixture writes an account into
 * a data file in a temporary folder, then claims tickets through TicketClaim, using a fixed moment
 * and an in-memory FTP server. The tests read back the INI lines, the numbering and the uploaded
 * bytes, and check what happens when writing or uploading fails. The last test checks message and
 * caption lookups by language.
 */
#include "app/core/ticket/ticket_save.h"

#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/texts/main_texts.h"
#include "app/core/web/data_transfers.h"
#include "tests/support/fake_ports.h"
#include "tests/support/ini_dump.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kerbolt::ticket {
namespace {

// A moment with seconds, which the written files keep.
class FixedClock : public testing_support::FixedClock {
public:
    // This moment is why the expected record holds date=03.02.2025 and heure=09:05.
    FixedClock() { now = {2025, 2, 3, 9, 5, 41}; }
};

TEST(PrintEntry, RefusalsComeBeforeAnyWrite) {
    EXPECT_EQ(CheckPrintEntry("", 0), texts::frmMain::kMsgNoPlates);
    EXPECT_EQ(CheckPrintEntry("", -1), texts::frmMain::kMsgNoPlates);
    EXPECT_EQ(CheckPrintEntry("VD 1", -1), texts::frmMain::kMsgNoSpot);
    // Plates made only of spaces pass the check (result 0, no refusal): only an empty string
    // counts as no plates here.
    EXPECT_EQ(CheckPrintEntry("   ", 0), 0);
}

class TicketSave : public ::testing::Test {
protected:
    void SetUp() override {
        state_.DataFolder = dir_.Path().string();
        state_.AccountKey = "000NZFAP";
        state_.DataFile = dir_.File("000NZFAP");
        state_.TicketAmount = "50";
        // The account is written first, so the dumped file starts with the [INFOS] section.
        store::WriteAccount(state_.DataFile, "a@b.ch", "secret1");
    }
    // A ticket claimed as the print does, for the spot and the plates.
    SavedTicket SaveTicket(const store::State& state, IFtp& ftp, IClock& clock, int place_index,
                           const std::string& plates) {
        // The ticket's date comes from the fixture clock, passed into the claim; Run itself is
        // given a real clock.
        return TicketClaim(state, {place_index, plates}, clock.Now())
            .Run(ftp, testing_support::RealClock())
            .saved;
    }
    testing_support::TempDir dir_;
    store::State state_;
    testing_support::MemoryFtp ftp_;
    FixedClock clock_;
};

TEST_F(TicketSave, RecordsInOrderThenUploads) {
    const SavedTicket first = SaveTicket(state_, ftp_, clock_, 2, "VD 123456");
    EXPECT_EQ(first.number, 0);
    EXPECT_EQ(first.reference, "000NZFAP-0");
    EXPECT_TRUE(first.written);
    EXPECT_TRUE(first.uploaded);
    // With TicketAmount "50", the record holds Montant100=50 and Montant60=30.
    const std::vector<std::string> expected = {
        "[INFOS]",       "mail=a@b.ch",     "pwd=secret1",         "[INDEMNITE0]",
        "IdPlace=2",     "date=03.02.2025", "heure=09:05",         "nPlaques=VD 123456",
        "Montant100=50", "Montant60=30",    "NumIndemn=000NZFAP-0"};
    EXPECT_EQ(testing_support::DumpIni(state_.DataFile), expected);
    // The server receives exactly the bytes of the local data file, at the upload path built from
    // the account key.
    EXPECT_EQ(ftp_.files[web::DataFileUploadPath("000NZFAP")],
              testing_support::ReadFileBytes(state_.DataFile));

    // A second ticket, even with blank plates, takes the next number, 1.
    EXPECT_EQ(SaveTicket(state_, ftp_, clock_, 0, "  ").reference, "000NZFAP-1");
}

TEST_F(TicketSave, AmountThatIsNoNumberLeavesMontant60EmptyAndAFailedUploadIsReported) {
    state_.TicketAmount = "";
    ftp_.status = FtpStatus::Unreachable;
    const SavedTicket saved = SaveTicket(state_, ftp_, clock_, 1, "GE 1");
    EXPECT_FALSE(saved.uploaded);
    // The record is written before the upload is tried, and a failed upload does not undo it.
    EXPECT_TRUE(saved.written);
    const store::IndemniteRecord record = store::ReadIndemnite(state_.DataFile, 0);
    EXPECT_EQ(record.Montant100, "");
    EXPECT_EQ(record.Montant60, "");
    EXPECT_EQ(record.NumIndemn, "000NZFAP-0");
}

TEST_F(TicketSave, RecordThatCannotBeWrittenIsNotUploaded) {
    // A folder where the data file should be: the file cannot be replaced.
    std::filesystem::remove(state_.DataFile);
    // A directory now stands at the data file's path.
    std::filesystem::create_directory(state_.DataFile);
    const SavedTicket saved = SaveTicket(state_, ftp_, clock_, 0, "VD 1");
    EXPECT_FALSE(saved.written);
    EXPECT_FALSE(saved.uploaded);
    EXPECT_TRUE(ftp_.files.empty());
    // The directory stays empty, so the failed save created nothing inside it.
    EXPECT_TRUE(std::filesystem::is_empty(state_.DataFile)) << "no temporary file left";
}

TEST_F(TicketSave, NoRecordUnderTheLargestNumber) {
    // It would not count as the last record, and the ticket after it would overwrite it.
    ASSERT_TRUE(store::WriteIni("INDEMNITE2147483646", "NumIndemn", "000NZFAP-2147483646",
                                state_.DataFile));
    // The bytes are kept so the test can prove the refused save left the file untouched.
    const std::string before = testing_support::ReadFileBytes(state_.DataFile);
    // The last record is 2147483646, so the next number would be 2147483647, the largest int32;
    // the save refuses it.
    const SavedTicket saved = SaveTicket(state_, ftp_, clock_, 0, "VD 1");
    EXPECT_FALSE(saved.written);
    EXPECT_FALSE(saved.uploaded);
    EXPECT_EQ(testing_support::ReadFileBytes(state_.DataFile), before);
}

TEST(MainTexts, MessagesAndCaptionsByLanguage) {
    EXPECT_EQ(texts::frmMain::Message(3, texts::frmMain::kMsgMandateActive), "Active mandate");
    // Message takes a language number and a message id; these expected texts show language 3 gives
    // English and language 1 gives French.
    EXPECT_EQ(texts::frmMain::Message(1, texts::frmMain::kMsgBuildMandate), "Generér le mandat");
    for (const int n : {0, 10})
        EXPECT_EQ(texts::frmMain::Message(1, n), "");
    // Ids 0 and 10, and language 0, give an empty string instead of a text.
    EXPECT_EQ(texts::frmMain::Message(0, 1), "");
    EXPECT_EQ(texts::frmMain::CaptionText(4, texts::frmMain::Caption::lblBV10), "Causale");
    EXPECT_EQ(texts::frmMain::CaptionText(2, texts::frmMain::Caption::cmdPrint),
              "Drucken und speichern");
    // Language 5 has no caption, so the result is empty.
    EXPECT_EQ(texts::frmMain::CaptionText(5, texts::frmMain::Caption::cmdPrint), "");
}

} // namespace
} // namespace kerbolt::ticket
