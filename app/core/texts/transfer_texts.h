// What the window says while a transfer with the server runs, in the four languages.
#pragma once

#include "app/platform/ports.h"

#include <optional>
#include <string>
#include <vector>

namespace kerbolt::texts {

// The step a transfer is at, named in the small progress dialog.
enum class Step { Synchronise, Upload };

// The name of a step in a language 1 to 4 (French for any other).
std::string StepText(int language, Step step);

// The progress dialog's button that stops waiting for a server at start-up.
std::string SkipServerCaption(int language);

// Shown when the user stopped waiting for the server at start-up: the program goes on with the
// data of this computer.
std::string ServerSkippedMessage(int language);

// Shown while another computer of the account holds the server's lock: since `since` ("hh:mm"),
// empty when unknown.
std::string LockHeldText(int language, const std::string& since);

// The progress dialog's button that stops waiting for the other computer: the ticket is then
// printed as without the server.
std::string StopWaitingCaption(int language);

// Added to a "could not be updated on our server" message when the upload can be tried again:
// a question whose Yes sends the data again at once.
std::string RetryQuestion(int language);

// Shown when the server offered an encrypted connection under a certificate this computer
// refused: the connection was refused before anything was sent, and the message names why. An
// issuer this computer does not know (or none) can be trusted, and the tickets stay here until
// it is; an expired, not yet valid or wrong-host certificate is the operator's to mend, and the
// user is never led to trust it. Without it the user would see only that the data could not be
// updated, and try again in vain.
std::string UntrustedServerMessage(int language, CertificateFault cause);

// The question after an upload that failed: the window's `not_updated` message, why when the
// server's certificate was refused (`refused` set), and RetryQuestion.
std::string NotUpdatedQuestion(int language, const std::string& not_updated,
                               const std::optional<CertificateFault>& refused);

// Shown when a synchronisation found one printed payment reference on two tickets (one printed
// before the other had reached the server, whatever kept it from there): both tickets stay
// recorded; the operator needs to be told which payment belongs to which.
std::string SharedReferenceMessage(int language, const std::vector<std::string>& references);

// Added to a "could not be updated on our server" message when the server refused what this
// computer sent, the data file or the lock's folder: that it refused it, and, when it said so
// (`no_space`), that its disk or the account's quota is full. Without it the user would read a
// refusal as a connection that may come back.
std::string ServerRefusedMessage(int language, bool no_space);

// Shown once when the server keeps copies of the account's data (left by broken uploads) that it
// lets the program neither remove nor empty: their names, and that the operator should remove
// them.
std::string KeptOnServerMessage(int language, const std::vector<std::string>& names);

// A ticket recorded but never printed that took a new reference: its plates and that reference.
struct UnprintedTicketText {
    std::string plates;
    std::string reference;
};

// Shown when a synchronisation found tickets of this computer that were recorded but never
// printed (the program ended first) and whose number another computer printed meanwhile: each
// took a new reference; the user learns which plates, that no ticket was printed, and the
// reference it is recorded under now.
std::string UnprintedTicketsMessage(int language, const std::vector<UnprintedTicketText>& tickets);

// Shown once, at start-up, for tickets of this computer that were recorded but never printed (the
// program ended first) and kept their reference: the plates and the reference they are recorded
// under, and that no ticket was printed for them.
std::string UnprintedKeptMessage(int language, const std::vector<UnprintedTicketText>& tickets);

} // namespace kerbolt::texts
