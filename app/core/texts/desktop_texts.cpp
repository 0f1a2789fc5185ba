/*
 * Builds the messages shown when something on the desktop failed: a document or page that did not
 * open, a setting that could not be saved, a data file that could not be used, and a refused
 * print. Each message exists in four languages and goes through Pick, which falls back to English
 * when no valid language is set. Messages about a file or address add it on a line of its own
 * after the words, so the user sees the full path or address apart from the sentence.
 */
#include "app/core/texts/desktop_texts.h"

#include "app/core/texts/texts.h"

namespace kerbolt::texts {

namespace {

// These messages carry a path the user needs, so a language not yet chosen still gets words.
std::string Pick(int language, const Texts4& texts) {
    // Each Texts4 below lists French, German, English and Italian in that order, so 3 selects the
    // English text. For example, language 0 (none chosen yet) or 7 gives the English words rather
    // than nothing, which matters because the user still needs the path that follows.
    constexpr int kEnglish = 3;
    return PickLanguage(language >= 1 && language <= 4 ? language : kEnglish, texts);
}

} // namespace

std::string DocumentNotOpenedMessage(int language, const std::string& path) {
    static const Texts4 kText = {"Le document n'a pas pu être ouvert. Vous le trouverez ici :",
                                 "Das Dokument konnte nicht geöffnet werden. Sie finden es hier:",
                                 "The document could not be opened. You will find it here:",
                                 "Non è stato possibile aprire il documento. Lo trovate qui:"};
    // The path comes after a line break, not inside the sentence, so a long path cannot split the
    // words and the user can read or copy it whole.
    return Pick(language, kText) + "\n" + path;
}

std::string PageNotOpenedMessage(int language, const std::string& url) {
    static const Texts4 kText = {"La page n'a pas pu être ouverte. Son adresse :",
                                 "Die Seite konnte nicht geöffnet werden. Ihre Adresse:",
                                 "The page could not be opened. Its address:",
                                 "Non è stato possibile aprire la pagina. Il suo indirizzo:"};
    return Pick(language, kText) + "\n" + url;
}

std::string SettingNotSavedMessage(int language, const std::string& settings_path) {
    static const Texts4 kText = {
        "Le réglage n'a pas pu être enregistré sur cet ordinateur ; il ne vaut que jusqu'à la "
        "fermeture du programme. Fichier des réglages :",
        "Die Einstellung konnte nicht auf diesem Computer gespeichert werden; sie gilt nur bis "
        "zum Beenden des Programms. Einstellungsdatei:",
        "The setting could not be saved on this computer; it holds only until the program ends. "
        "Settings file:",
        "Non è stato possibile salvare l'impostazione su questo computer; vale solo fino alla "
        "chiusura del programma. File delle impostazioni:"};
    return Pick(language, kText) + "\n" + settings_path;
}

// Three causes have their own words, and each tells the user what to remedy. The fault only
// selects the text; the path is appended the same way in every case.
std::string FileNotUsableMessage(int language, const std::string& path, WriteFault fault) {
    static const Texts4 kDiskFull = {
        "Ce fichier de vos données n'a pas pu être écrit : le disque est plein.",
        "Diese Datei Ihrer Daten konnte nicht geschrieben werden: das Laufwerk ist voll.",
        "This file of your data could not be written: the disk is full.",
        "Non è stato possibile scrivere questo file dei suoi dati: il disco è pieno."};
    static const Texts4 kNotAllowed = {
        "Ce fichier de vos données n'a pas pu être écrit : son dossier est en lecture seule, ou "
        "vous n'avez pas le droit d'y écrire.",
        "Diese Datei Ihrer Daten konnte nicht geschrieben werden: ihr Ordner ist schreibgeschützt, "
        "oder Sie dürfen darin nicht schreiben.",
        "This file of your data could not be written: its folder is read-only, or you may not "
        "write in it.",
        "Non è stato possibile scrivere questo file dei suoi dati: la sua cartella è di sola "
        "lettura, o non ha il diritto di scriverci."};
    static const Texts4 kInTheWay = {
        "Ce fichier de vos données n'a pas pu être écrit : un dossier, ou autre chose qu'un "
        "fichier, se trouve à sa place.",
        "Diese Datei Ihrer Daten konnte nicht geschrieben werden: ein Ordner oder etwas anderes "
        "als eine Datei steht an ihrer Stelle.",
        "This file of your data could not be written: a folder, or something else than a file, "
        "stands in its place.",
        "Non è stato possibile scrivere questo file dei suoi dati: una cartella, o altro che non "
        "è un file, si trova al suo posto."};
    static const Texts4 kUnknown = {
        "Ce fichier de vos données n'a pas pu être lu ou écrit (un dossier à sa place, un "
        "fichier que vous ne pouvez pas lire, ou un disque plein) :",
        "Diese Datei Ihrer Daten konnte nicht gelesen oder geschrieben werden (ein Ordner an "
        "ihrer Stelle, eine Datei, die Sie nicht lesen dürfen, oder ein volles Laufwerk):",
        "This file of your data could not be read or written (a folder in its place, a file you "
        "may not read, or a full disk):",
        "Non è stato possibile leggere o scrivere questo file dei suoi dati (una cartella al suo "
        "posto, un file che non può leggere o un disco pieno):"};
    // A fault of None or Other breaks out of the switch and falls to the general text after it.
    switch (fault) {
    case WriteFault::DiskFull:
        return Pick(language, kDiskFull) + "\n" + path;
    case WriteFault::NotAllowed:
        return Pick(language, kNotAllowed) + "\n" + path;
    case WriteFault::InTheWay:
        return Pick(language, kInTheWay) + "\n" + path;
    case WriteFault::None:
    case WriteFault::Other:
        break;
    }
    // No single cause is known here, so the general text names the possible ones together, reading
    // included.
    return Pick(language, kUnknown) + "\n" + path;
}

// The cause comes from WriteFaultOf for this path. A cause of None or Other gives the general
// message.
std::string FileNotUsableMessage(int language, const std::string& path) {
    return FileNotUsableMessage(language, path, WriteFaultOf(path));
}

// This text names no file, so nothing is appended to the words.
std::string NothingPrintedText(int language) {
    static const Texts4 kText = {"Rien n'a été imprimé.", "Es wurde nichts gedruckt.",
                                 "Nothing was printed.", "Non è stato stampato nulla."};
    return Pick(language, kText);
}

} // namespace kerbolt::texts
