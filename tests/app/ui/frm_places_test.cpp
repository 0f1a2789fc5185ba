/*
 * Tests the places window from loading to saving. Stored spots become fixed-width list lines, and
 * the edit frame changes or adds one line at a time. Saving writes every line back in list order,
 * uploads the file and raises the liste_places count; when writing or uploading fails, a message
 * is shown instead. The fixture seeds the data file with two spots around a gap. Each test builds
 * the window on the fixture's context, drives it through named child widgets, then checks the
 * file, the server copy and the prompts.
 */
#include "app/ui/frm_places.h"

#include "app/core/lists/place_lines.h"
#include "app/core/lists/text_columns.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/texts/main_texts.h"
#include "app/core/texts/transfer_texts.h"
#include "tests/app/ui/dialog_fixture.h"
#include "tests/support/ini_dump.h"

#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QPointer>

namespace kerbolt::ui::testing {
namespace {

class FrmPlaces : public DialogTest {
protected:
    // PLACE0 and PLACE2 without PLACE1.
    void StoreSpotsWithAGap() {
        // Every write is asserted so that a failed seed stops the test before the window reads a
        // partial file.
        ASSERT_TRUE(store::WriteIni("PLACE0", "IdPlace", "A12", state.DataFile));
        ASSERT_TRUE(
            store::WriteIni("PLACE0", "adresse", "Rue du Lac 1, 1000 Lausanne", state.DataFile));
        ASSERT_TRUE(store::WriteIni("PLACE0", "Proprietaire", "0", state.DataFile));
        // Owner "2" is what later makes cmbStatut show index 2 and puts "Gérance" at column 74 of
        // the third line.
        ASSERT_TRUE(store::WriteIni("PLACE2", "IdPlace", "C3", state.DataFile));
        ASSERT_TRUE(store::WriteIni("PLACE2", "adresse", "Quai 3", state.DataFile));
        ASSERT_TRUE(store::WriteIni("PLACE2", "Proprietaire", "2", state.DataFile));
    }
    // The current row of List1 is the line that cmdModifyPlace edits.
    static void Select(frmPlaces* window, int row) {
        Child<QListWidget>(window, "List1")->setCurrentRow(row);
    }
};

TEST_F(FrmPlaces, LoadsTheStoredSpotsAsFixedColumns) {
    StoreSpotsWithAGap();
    QPointer<frmPlaces> window = new frmPlaces(Context());
    const std::vector<std::string> lines = window->Lines();
    // The missing PLACE1 still gives a line: blank id and address with status 0, as the second
    // expectation shows.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "A12          Rue du Lac 1, 1000 Lausanne                                  "
                        "Proprietaire     0");
    // 92 characters are 12 for the id, a blank, 60 for the address, a blank and 18 for
    // "Proprietaire     0". CharCount counts characters, so the é of other lines adds no extra
    // bytes.
    EXPECT_EQ(lists::CharCount(lines[0]), 92u);
    EXPECT_EQ(lines[1],
              std::string(12, ' ') + " " + std::string(60, ' ') + " " + "Proprietaire     0");
    EXPECT_EQ(lists::CharSlice(lines[2], 74, 15), "Gérance        ");
    EXPECT_EQ(Child<QListWidget>(window, "List1")->font().family(), QStringLiteral("Courier New"));
    auto* status = Child<QComboBox>(window, "cmbStatut");
    EXPECT_EQ(status->count(), 3);
    // Nothing is chosen yet, so the status box has no index and the edit frame stays hidden.
    EXPECT_EQ(status->currentIndex(), -1);
    EXPECT_FALSE(Child<QFrame>(window, "fraPlace")->isVisibleTo(window));
    // Closing through the label leaves without saving.
    window->lblUndo_Click();
}

TEST_F(FrmPlaces, EditsAndSavesInListOrderThenUploads) {
    StoreSpotsWithAGap();
    QPointer<frmPlaces> window = new frmPlaces(Context());
    OpenModal(window);
    auto* status = Child<QComboBox>(window, "cmbStatut");

    // Changing without a chosen line only tells the user to choose one.
    Click(window, "cmdModifyPlace");
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"Sélectionnez la place à modifier"});
    EXPECT_FALSE(Child<QFrame>(window, "fraPlace")->isVisible());

    // Changing the management spot: its status is chosen, its fields show the values without
    // the list's padding, and saving them untouched gives the line it was.
    const std::string management_line = window->Lines()[2];
    // Row 2 is the PLACE2 spot, since the gap keeps its own row.
    Select(window, 2);
    Click(window, "cmdModifyPlace");
    EXPECT_TRUE(Child<QFrame>(window, "fraPlace")->isVisible());
    EXPECT_FALSE(Child<QListWidget>(window, "List1")->isEnabled());
    EXPECT_EQ(status->currentIndex(), 2);
    EXPECT_EQ(Child<QLineEdit>(window, "txtNPlace")->text(), QStringLiteral("C3"));
    EXPECT_EQ(Child<QLineEdit>(window, "txtAdressePlace")->text(), QStringLiteral("Quai 3"));
    Click(window, "cmdSavePlace");
    // A save with untouched fields rebuilds exactly the padded line it started from.
    EXPECT_EQ(window->Lines()[2], management_line);
    Select(window, 2);
    Click(window, "cmdModifyPlace");
    // The blanks around C4 are trimmed on saving, since the stored id is "C4".
    Type(window, "txtNPlace", QStringLiteral("  C4  "));
    Click(window, "cmdSavePlace");
    EXPECT_FALSE(Child<QFrame>(window, "fraPlace")->isVisible());

    // Adding right after keeps the fields; with no status chosen the index is -1.
    Click(window, "cmdAddPlace");
    EXPECT_EQ(Child<QLineEdit>(window, "txtNPlace")->text(), QStringLiteral("  C4  "));
    // With no status chosen, Proprietaire is stored as "-1". The line is then 93 characters long,
    // one more than with status 0.
    status->setCurrentIndex(-1);
    Type(window, "txtNPlace", QStringLiteral("D5"));
    Type(window, "txtAdressePlace", QStringLiteral("Avenue 5"));
    Click(window, "cmdSavePlace");
    ASSERT_EQ(window->Lines().size(), 4u);
    EXPECT_EQ(lists::CharCount(window->Lines()[3]), 93u);

    // An add that is cancelled changes nothing.
    Click(window, "cmdAddPlace");
    Click(window, "cmdUndo");
    ASSERT_EQ(window->Lines().size(), 4u);

    // The save numbers sections by list position, PLACE0 to PLACE3. The blank line is written with
    // an empty id and owner "0", so the gap is filled.
    Click(window, "cmdSave");
    const std::vector<store::PlaceRecord> saved = store::ReadPlaces(state.DataFile);
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0].IdPlace, "A12");
    EXPECT_EQ(saved[1].IdPlace, "");
    EXPECT_EQ(saved[1].Proprietaire, "0");
    EXPECT_EQ(saved[2].IdPlace, "C4");
    EXPECT_EQ(saved[2].adresse, "Quai 3");
    EXPECT_EQ(saved[2].Proprietaire, "2");
    EXPECT_EQ(saved[3].IdPlace, "D5");
    EXPECT_EQ(saved[3].Proprietaire, "-1");
    const std::vector<std::string> dump = testing_support::DumpIni(state.DataFile);
    // The last four dump lines are the last section, written in key order.
    const std::vector<std::string> last(dump.end() - 4, dump.end());
    EXPECT_EQ(last, (std::vector<std::string>{"[PLACE3]", "IdPlace=D5", "adresse=Avenue 5",
                                              "Proprietaire=-1"}));
    // The server holds the file byte for byte, and the only prompt is still the earlier
    // choose-a-line message.
    EXPECT_EQ(ServerCopy(), testing_support::ReadFileBytes(state.DataFile));
    EXPECT_EQ(liste_places, 1);
    EXPECT_EQ(prompts.shown.size(), 1u);
    // Settle lets the deferred close run, after which the QPointer is null.
    Settle();
    EXPECT_TRUE(window.isNull());
}

TEST_F(FrmPlaces, EmptyListSavesNothingButUploadsAndCloseLabelDiscards) {
    // The file holds an account but no spots.
    ASSERT_TRUE(store::WriteAccount(state.DataFile, "a@b.ch", "secret1"));
    const std::string before = testing_support::ReadFileBytes(state.DataFile);
    QPointer<frmPlaces> window = new frmPlaces(Context());
    EXPECT_TRUE(window->Lines().empty());
    Click(window, "cmdSave");
    // An empty list leaves the file untouched, yet it is still uploaded and still counts.
    EXPECT_EQ(testing_support::ReadFileBytes(state.DataFile), before);
    EXPECT_EQ(ServerCopy(), before);
    EXPECT_EQ(liste_places, 1);

    QPointer<frmPlaces> again = new frmPlaces(Context());
    Click(again, "cmdAddPlace");
    Type(again, "txtNPlace", QStringLiteral("Z9"));
    Click(again, "cmdSavePlace");
    // A line added and then discarded by the label is never written, and the count stays at 1.
    again->lblUndo_Click();
    EXPECT_EQ(testing_support::ReadFileBytes(state.DataFile), before);
    EXPECT_EQ(liste_places, 1);
}

TEST_F(FrmPlaces, SpotsThatCannotBeWrittenKeepTheWindowOpenAndGoNowhere) {
    StoreSpotsWithAGap();
    QPointer<frmPlaces> window = new frmPlaces(Context());
    OpenModal(window);
    // A folder where the data file should be: the file cannot be replaced.
    std::filesystem::remove(state.DataFile);
    std::filesystem::create_directories(state.DataFile);
    Click(window, "cmdSave");
    EXPECT_EQ(prompts.shown, std::vector<std::string>{
                                 kerbolt::texts::frmMain::DataNotSavedMessage(state.Language)});
    // The log has no STOR, so no upload was attempted after the failed write.
    EXPECT_EQ(server->Log().find("STOR"), std::string::npos);
    EXPECT_EQ(liste_places, 0);
    Settle();
    // The window survives the failed save with its three lines intact.
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->Lines().size(), 3u);
    window->lblUndo_Click();
}

TEST_F(FrmPlaces, LimitsAndWordsOfTheCurrentLanguage) {
    state.Language = texts::kEnglish;
    // With transfers turned off, the upload after saving fails.
    UseFtp(false);
    QPointer<frmPlaces> window = new frmPlaces(Context());
    // The limits equal the id and address column widths of the list lines.
    EXPECT_EQ(Child<QLineEdit>(window, "txtNPlace")->maxLength(), 12);
    EXPECT_EQ(Child<QLineEdit>(window, "txtAdressePlace")->maxLength(), 60);
    EXPECT_EQ(Child<QPushButton>(window, "cmdSave")->text(), QStringLiteral("Save / Close"));
    Click(window, "cmdAddPlace");
    Child<QComboBox>(window, "cmbStatut")->setCurrentIndex(1);
    Type(window, "txtNPlace", QStringLiteral("B1"));
    Click(window, "cmdSavePlace");
    // Status 1 shows the English word, padded to the 15-character status column.
    EXPECT_EQ(lists::CharSlice(window->Lines()[0], 74, 15), lists::FitColumn("Tenant", 15));
    // The server is out of reach: the main window's message, with the offer to try again (no
    // here), and the spots stay saved.
    prompts.answer = false;
    Click(window, "cmdSave");
    EXPECT_EQ(prompts.shown,
              std::vector<std::string>{"main message 4\n" + texts::RetryQuestion(state.Language)});
    // The spot was written before the upload failed.
    EXPECT_EQ(store::ReadPlaces(state.DataFile).at(0).Proprietaire, "1");
}

// A server refused for its certificate: the question after the save says why the server's copy
// is behind, in the window's language, and the spots stay saved on this computer.
TEST_F(FrmPlaces, AServerRefusedForItsCertificateIsNamedWhenTheSpotsAreSaved) {
    state.Language = texts::kItalian;
    testing_support::FtpFaults faults;
    faults.tls_pem = dir.File("server.pem");
    ASSERT_TRUE(testing_support::MakeSelfSignedPem(faults.tls_pem));
    // The server offers TLS under a self-signed certificate, and the transfer settings point at
    // its port.
    server.emplace(dir.File("ftp"), dir.File("ftp.log"), 300, faults);
    ftp.emplace(FtpConfig(server->Port()));
    QPointer<frmPlaces> window = new frmPlaces(Context());
    Click(window, "cmdAddPlace");
    Type(window, "txtNPlace", QStringLiteral("B1"));
    Click(window, "cmdSavePlace");
    prompts.answer = false;
    Click(window, "cmdSave");
    ASSERT_EQ(prompts.shown, std::vector<std::string>{texts::NotUpdatedQuestion(
                                 state.Language, "main message 4", CertificateFault::SelfSigned)});
    EXPECT_NE(prompts.shown[0].find(
                  texts::UntrustedServerMessage(texts::kItalian, CertificateFault::SelfSigned)),
              std::string::npos);
    EXPECT_EQ(store::ReadPlaces(state.DataFile).at(0).IdPlace, "B1");
    // The log has no PASS, so the password was never sent to the refused server.
    EXPECT_EQ(server->Log().find("PASS"), std::string::npos);
}

} // namespace
} // namespace kerbolt::ui::testing
