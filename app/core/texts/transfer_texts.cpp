/*
 * Builds the texts the window shows around server transfers, each taken from a four-language
 * Texts4 table through Pick, which falls back to the first (French) entry when the chosen one
 * comes back empty. Captions and short messages return one table entry. The longer messages are
 * joined from pieces: a lead sentence ending in ": ", a list made by Listed, and a closing
 * sentence that opens with its own full stop. The two ticket messages choose singular or plural
 * tables from the ticket count and share NamedTickets and NonePrinted for the list and the
 * closing. All tables are function-local statics built on first call, and each function only reads
 * them and returns a new string.
 */
#include "app/core/texts/transfer_texts.h"

#include "app/core/texts/texts.h"

#include <string_view>

namespace kerbolt::texts {

namespace {

// At start-up the language may not be chosen yet: French, the program's first language, then.
std::string Pick(int language, const Texts4& texts) {
    const std::string text = PickLanguage(language, texts);
    // Whenever PickLanguage yields an empty string, for whatever language, texts[0] is returned
    // instead, so a table whose first entry is filled never gives an empty text.
    return text.empty() ? texts[0] : text;
}

// The names in their order, `apart` between two of them: commas between names, semicolons
// between tickets whose own text holds a comma.
std::string Listed(const std::vector<std::string>& names, std::string_view apart = ", ") {
    std::string listed;
    for (const std::string& name : names) {
        // A separator is added only once something is already in `listed`: {"A","B","C"} gives "A,
        // B, C", a single name comes back alone, and an empty vector gives an empty string.
        if (!listed.empty()) listed += apart;
        listed += name;
    }
    return listed;
}

} // namespace

std::string StepText(int language, Step step) {
    static const Texts4 kSteps[] = {
        {"Synchronisation des données avec le serveur…", "Abgleich der Daten mit dem Server…",
         "Synchronising the data with the server…", "Sincronizzazione dei dati con il server…"},
        {"Envoi des données au serveur…", "Senden der Daten an den Server…",
         "Sending the data to the server…", "Invio dei dati al server…"},
    };
    // Synchronise takes the first row and any other step the second, so Upload reads as sending
    // the data to the server.
    return Pick(language, kSteps[step == Step::Synchronise ? 0 : 1]);
}

std::string SkipServerCaption(int language) {
    static const Texts4 kText = {"Continuer sans le serveur", "Ohne Server fortfahren",
                                 "Continue without the server", "Continua senza il server"};
    return Pick(language, kText);
}

std::string ServerSkippedMessage(int language) {
    // The user stopped waiting: the server may well have answered, and the synchronisation goes on
    // beside the program.
    static const Texts4 kText = {
        "Le programme continue sans attendre le serveur, avec les données de cet ordinateur ; "
        "elles seront synchronisées dès que le serveur aura répondu, au plus tard au prochain "
        "enregistrement.",
        "Das Programm arbeitet weiter, ohne auf den Server zu warten, mit den Daten dieses "
        "Computers; sie werden abgeglichen, sobald der Server geantwortet hat, spätestens beim "
        "nächsten Speichern.",
        "The program goes on without waiting for the server, with the data of this computer; "
        "they will be synchronised as soon as the server has answered, at the latest at the next "
        "save.",
        "Il programma continua senza attendere il server, con i dati di questo computer; saranno "
        "sincronizzati appena il server avrà risposto, al più tardi al prossimo salvataggio."};
    return Pick(language, kText);
}

std::string LockHeldText(int language, const std::string& since) {
    static const Texts4 kText = {"Un autre ordinateur de ce compte travaille avec le serveur",
                                 "Ein anderer Computer dieses Kontos arbeitet mit dem Server",
                                 "Another computer of this account is working with the server",
                                 "Un altro computer di questo account lavora con il server"};
    // Each entry carries a space on both sides, so `since` is appended straight after it with no
    // blank of its own.
    static const Texts4 kSince = {" depuis ", " seit ", " since ", " dalle "};
    // The "since" part is added only when `since` is not empty: in English, "14:05" gives
    // "...working with the server since 14:05…", and "" gives "...working with the server…"; the
    // ellipsis closes the text either way.
    return Pick(language, kText) + (since.empty() ? "" : Pick(language, kSince) + since) + "…";
}

std::string StopWaitingCaption(int language) {
    static const Texts4 kText = {"Ne plus attendre", "Nicht mehr warten", "Stop waiting",
                                 "Non aspettare più"};
    return Pick(language, kText);
}

std::string RetryQuestion(int language) {
    static const Texts4 kText = {"Réessayer maintenant ?", "Jetzt erneut versuchen?",
                                 "Try again now?", "Riprovare adesso?"};
    return Pick(language, kText);
}

std::string UntrustedServerMessage(int language, CertificateFault cause) {
    // An issuer this computer does not know: the user may have it trusted.
    static const Texts4 kUnknownAuthority = {
        "Le certificat du serveur n'est pas délivré par une autorité reconnue par cet "
        "ordinateur ; la connexion a été refusée. Les tickets restent sur cet ordinateur jusqu'à "
        "ce que le certificat soit reconnu.",
        "Das Zertifikat des Servers stammt von keiner Stelle, der dieser Computer vertraut; die "
        "Verbindung wurde abgelehnt. Die Belege bleiben auf diesem Computer, bis das Zertifikat "
        "anerkannt ist.",
        "The server's certificate is not issued by an authority this computer trusts; the "
        "connection was refused. The tickets stay on this computer until the certificate is "
        "trusted.",
        "Il certificato del server non è rilasciato da un'autorità riconosciuta da questo "
        "computer; la connessione è stata rifiutata. I ticket restano su questo computer finché "
        "il certificato non sarà riconosciuto."};
    // Differs from the unknown-authority text only in its first sentence; like it, it ends with
    // the tickets waiting until the certificate is trusted, not with a task for the operator.
    static const Texts4 kSelfSigned = {
        "Le certificat du serveur est signé par lui-même et non par une autorité reconnue par cet "
        "ordinateur ; la connexion a été refusée. Les tickets restent sur cet ordinateur jusqu'à "
        "ce que le certificat soit reconnu.",
        "Das Zertifikat des Servers ist selbst signiert und stammt von keiner Stelle, der dieser "
        "Computer vertraut; die Verbindung wurde abgelehnt. Die Belege bleiben auf diesem "
        "Computer, bis das Zertifikat anerkannt ist.",
        "The server's certificate is signed by itself, not by an authority this computer trusts; "
        "the connection was refused. The tickets stay on this computer until the certificate is "
        "trusted.",
        "Il certificato del server è firmato da sé stesso e non da un'autorità riconosciuta da "
        "questo computer; la connessione è stata rifiutata. I ticket restano su questo computer "
        "finché il certificato non sarà riconosciuto."};
    // The operator's to mend: trusting it as it stands would hide the fault.
    static const Texts4 kExpired = {
        "Le certificat du serveur a expiré ; la connexion a été refusée. L'exploitant doit le "
        "renouveler ; les tickets restent sur cet ordinateur jusque-là.",
        "Das Zertifikat des Servers ist abgelaufen; die Verbindung wurde abgelehnt. Der Betreiber "
        "muss es erneuern; die Belege bleiben bis dahin auf diesem Computer.",
        "The server's certificate has expired; the connection was refused. The operator must "
        "renew it; the tickets stay on this computer until then.",
        "Il certificato del server è scaduto; la connessione è stata rifiutata. Il gestore deve "
        "rinnovarlo; fino ad allora i ticket restano su questo computer."};
    // Unlike the other faults, it first sends the user to this computer's date, since a wrong
    // local clock alone can make a certificate look not yet valid; only when the date is right is
    // the certificate left to the operator.
    static const Texts4 kNotYetValid = {
        "Le certificat du serveur n'est pas encore valable ; la connexion a été refusée. Vérifiez "
        "la date de cet ordinateur ; si elle est juste, l'exploitant doit corriger le certificat. "
        "Les tickets restent sur cet ordinateur jusque-là.",
        "Das Zertifikat des Servers ist noch nicht gültig; die Verbindung wurde abgelehnt. Prüfen "
        "Sie das Datum dieses Computers; stimmt es, muss der Betreiber das Zertifikat berichtigen. "
        "Die Belege bleiben bis dahin auf diesem Computer.",
        "The server's certificate is not valid yet; the connection was refused. Check this "
        "computer's date; if it is right, the operator must fix the certificate. The tickets stay "
        "on this computer until then.",
        "Il certificato del server non è ancora valido; la connessione è stata rifiutata. "
        "Verificate la data di questo computer; se è giusta, il gestore deve correggere il "
        "certificato. Fino ad allora i ticket restano su questo computer."};
    // As for an expired certificate, the only remedy named is the operator's, and the tickets wait
    // on this computer meanwhile.
    static const Texts4 kWrongHost = {
        "Le certificat du serveur est établi pour un autre hôte que le serveur ; la connexion a "
        "été refusée. L'exploitant doit corriger le certificat ; les tickets restent sur cet "
        "ordinateur jusque-là.",
        "Das Zertifikat des Servers lautet auf einen anderen Host als den Server; die Verbindung "
        "wurde abgelehnt. Der Betreiber muss das Zertifikat berichtigen; die Belege bleiben bis "
        "dahin auf diesem Computer.",
        "The server's certificate names another host than the server; the connection was "
        "refused. The operator must fix the certificate; the tickets stay on this computer until "
        "then.",
        "Il certificato del server è intestato a un host diverso dal server; la connessione è "
        "stata rifiutata. Il gestore deve correggere il certificato; fino ad allora i ticket "
        "restano su questo computer."};
    // Each fault with a text of its own returns from its case; UnknownAuthority breaks out, as
    // does any value no case names, and both get the unknown-authority text after the switch, so
    // every path returns a string.
    switch (cause) {
    case CertificateFault::SelfSigned:
        return Pick(language, kSelfSigned);
    case CertificateFault::Expired:
        return Pick(language, kExpired);
    case CertificateFault::NotYetValid:
        return Pick(language, kNotYetValid);
    case CertificateFault::WrongHost:
        return Pick(language, kWrongHost);
    case CertificateFault::UnknownAuthority:
        break;
    }
    return Pick(language, kUnknownAuthority);
}

std::string NotUpdatedQuestion(int language, const std::string& not_updated,
                               const std::optional<CertificateFault>& refused) {
    // The pieces are joined by line breaks: with no refusal, English gives not_updated + "\n" +
    // "Try again now?"; with one, the certificate text and its own "\n" sit between them, so the
    // question always stands on a line of its own at the end.
    return not_updated + "\n" + (refused ? UntrustedServerMessage(language, *refused) + "\n" : "") +
           RetryQuestion(language);
}

std::string SharedReferenceMessage(int language, const std::vector<std::string>& references) {
    // True whatever kept the first ticket from the server: no connection, a server that refused
    // the file, a user who went on without the server.
    static const Texts4 kText = {
        "Ces références de paiement ont été imprimées sur deux tickets, l'un avant que l'autre "
        "n'ait atteint le serveur : ",
        "Diese Zahlungsreferenzen wurden auf zwei Belege gedruckt, einer davon, bevor der andere "
        "den Server erreicht hatte: ",
        "These payment references were printed on two tickets, one of them before the other had "
        "reached the server: ",
        "Questi riferimenti di pagamento sono stati stampati su due ticket, uno prima che l'altro "
        "avesse raggiunto il server: "};
    static const Texts4 kAfter = {
        ". Les deux tickets restent enregistrés ; signalez-le à l'exploitant.",
        ". Beide Belege bleiben gespeichert; melden Sie es dem Betreiber.",
        ". Both tickets stay recorded; tell the operator.",
        ". Entrambi i ticket restano registrati; segnalatelo al gestore."};
    // The list sits between a lead ending in ": " and a closing that starts with ". ", so
    // references {"A","B"} in English read "...reached the server: A, B. Both tickets stay
    // recorded; tell the operator."
    return Pick(language, kText) + Listed(references) + Pick(language, kAfter);
}

std::string ServerRefusedMessage(int language, bool no_space) {
    static const Texts4 kNoSpace = {
        "Le serveur a refusé le fichier de données : son disque est plein (ou le quota du compte "
        "est atteint). Les données restent sur cet ordinateur ; l'exploitant doit libérer de la "
        "place.",
        "Der Server hat die Datendatei abgelehnt: sein Datenträger ist voll (oder das Kontingent "
        "des Kontos erreicht). Die Daten bleiben auf diesem Computer; der Betreiber muss Platz "
        "schaffen.",
        "The server refused the data file: its disk is full (or the account's quota is reached). "
        "The data stay on this computer; the operator must free some space.",
        "Il server ha rifiutato il file dei dati: il suo disco è pieno (o la quota dell'account è "
        "raggiunta). I dati restano su questo computer; il gestore deve liberare spazio."};
    static const Texts4 kRefused = {
        "Le serveur a refusé le fichier de données. Les données restent sur cet ordinateur ; "
        "signalez-le à l'exploitant si cela se répète.",
        "Der Server hat die Datendatei abgelehnt. Die Daten bleiben auf diesem Computer; melden "
        "Sie es dem Betreiber, wenn es sich wiederholt.",
        "The server refused the data file. The data stay on this computer; tell the operator if "
        "it happens again.",
        "Il server ha rifiutato il file dei dati. I dati restano su questo computer; segnalatelo "
        "al gestore se si ripete."};
    // `no_space` chooses the text that names a full disk or quota and asks the operator to free
    // space; otherwise the general refusal asks the user to tell the operator only if it happens
    // again.
    return Pick(language, no_space ? kNoSpace : kRefused);
}

std::string KeptOnServerMessage(int language, const std::vector<std::string>& names) {
    static const Texts4 kText = {
        "Le serveur garde des copies des données de ce compte qu'il ne laisse pas supprimer : ",
        "Der Server behält Kopien der Daten dieses Kontos, die er nicht löschen lässt: ",
        "The server keeps copies of this account's data that it does not let be removed: ",
        "Il server conserva copie dei dati di questo account che non lascia eliminare: "};
    static const Texts4 kAfter = {
        ". Elles contiennent le mot de passe et l'IBAN ; demandez à l'exploitant de les supprimer.",
        ". Sie enthalten das Passwort und die IBAN; bitten Sie den Betreiber, sie zu löschen.",
        ". They hold the password and the IBAN; ask the operator to remove them.",
        ". Contengono la password e l'IBAN; chiedete al gestore di eliminarle."};
    // Same shape as SharedReferenceMessage: the names joined by commas, between a lead ending in
    // ": " and a closing that begins with its own full stop.
    return Pick(language, kText) + Listed(names) + Pick(language, kAfter);
}

namespace {

// "plates …, reference …" for each ticket, apart by semicolons.
std::string NamedTickets(int language, const std::vector<UnprintedTicketText>& tickets) {
    static const Texts4 kPlates = {"plaques ", "Kennzeichen ", "plates ", "targa "};
    // The text between the plates and the reference; its leading comma and the spaces in both
    // tables are part of the entries, so the pieces are concatenated with nothing added.
    static const Texts4 kNow = {", référence ", ", Referenz ", ", reference ", ", riferimento "};
    std::vector<std::string> named;
    // One entry per ticket, in the order given, so the message lists the tickets in the caller's
    // order.
    named.reserve(tickets.size());
    for (const UnprintedTicketText& t : tickets)
        named.push_back(Pick(language, kPlates) + t.plates + Pick(language, kNow) + t.reference);
    // Tickets are joined by "; " because each entry already holds a comma: two tickets read
    // "plates P1, reference R1; plates P2, reference R2".
    return Listed(named, "; ");
}

// Said after the tickets: none was printed.
std::string NonePrinted(int language, bool one) {
    static const Texts4 kAfterOne = {
        ". Aucun ticket n'a été imprimé pour lui.", ". Für ihn wurde kein Beleg gedruckt.",
        ". No ticket was printed for it.", ". Per esso non è stato stampato alcun ticket."};
    static const Texts4 kAfterMany = {
        ". Aucun ticket n'a été imprimé pour eux.", ". Für sie wurde kein Beleg gedruckt.",
        ". No ticket was printed for them.", ". Per loro non è stato stampato alcun ticket."};
    // `one` chooses the singular or plural pronoun; both texts begin with ". " to close the list
    // of tickets that comes before them.
    return Pick(language, one ? kAfterOne : kAfterMany);
}

} // namespace

std::string UnprintedTicketsMessage(int language, const std::vector<UnprintedTicketText>& tickets) {
    // One ticket is named in the singular: most often only one print was cut off.
    static const Texts4 kOne = {
        "Ce ticket a été enregistré mais jamais imprimé ; son numéro a été donné entre-temps à un "
        "autre ticket, il est enregistré sous une nouvelle référence : ",
        "Dieser Beleg wurde gespeichert, aber nie gedruckt; seine Nummer ging inzwischen an einen "
        "anderen Beleg, er ist unter einer neuen Referenz gespeichert: ",
        "This ticket was recorded but never printed; its number went to another ticket "
        "meanwhile, and it is recorded under a new reference: ",
        "Questo ticket è stato registrato ma mai stampato; il suo numero è stato dato nel "
        "frattempo a un altro ticket ed è registrato con un nuovo riferimento: "};
    static const Texts4 kMany = {
        "Ces tickets ont été enregistrés mais jamais imprimés ; leur numéro a été donné "
        "entre-temps "
        "à un autre ticket, ils sont enregistrés sous une nouvelle référence : ",
        "Diese Belege wurden gespeichert, aber nie gedruckt; ihre Nummer ging inzwischen an einen "
        "anderen Beleg, sie sind unter einer neuen Referenz gespeichert: ",
        "These tickets were recorded but never printed; their number went to another ticket "
        "meanwhile, and they are recorded under a new reference: ",
        "Questi ticket sono stati registrati ma mai stampati; il loro numero è stato dato nel "
        "frattempo a un altro ticket e sono registrati con un nuovo riferimento: "};
    // `one` is true only for exactly one ticket, so two or more, and an empty vector too, take the
    // plural tables; the same flag makes NonePrinted agree in number.
    const bool one = tickets.size() == 1;
    // Lead, then the tickets, then the closing: one ticket in English reads "This ticket was
    // recorded but never printed; ... new reference: plates P, reference R. No ticket was printed
    // for it."
    return Pick(language, one ? kOne : kMany) + NamedTickets(language, tickets) +
           NonePrinted(language, one);
}

// Assembled exactly as UnprintedTicketsMessage, with the same list and closing; only the lead
// differs, saying the tickets kept their reference instead of taking a new one.
std::string UnprintedKeptMessage(int language, const std::vector<UnprintedTicketText>& tickets) {
    static const Texts4 kOne = {
        "Ce ticket a été enregistré mais jamais imprimé ; il garde sa référence : ",
        "Dieser Beleg wurde gespeichert, aber nie gedruckt; er behält seine Referenz: ",
        "This ticket was recorded but never printed; it keeps its reference: ",
        "Questo ticket è stato registrato ma mai stampato; mantiene il suo riferimento: "};
    static const Texts4 kMany = {
        "Ces tickets ont été enregistrés mais jamais imprimés ; ils gardent leur référence : ",
        "Diese Belege wurden gespeichert, aber nie gedruckt; sie behalten ihre Referenz: ",
        "These tickets were recorded but never printed; they keep their reference: ",
        "Questi ticket sono stati registrati ma mai stampati; mantengono il loro riferimento: "};
    const bool one = tickets.size() == 1;
    return Pick(language, one ? kOne : kMany) + NamedTickets(language, tickets) +
           NonePrinted(language, one);
}

} // namespace kerbolt::texts
