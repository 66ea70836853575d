<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>qandor::ui::Errors</name>
    <message>
        <source>File not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Ungültiger Dateiname</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Zu viele geöffnete Dateien</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Dateizugriff verweigert</translation>
    </message>
    <message>
        <source>Read beyond end of file</source>
        <translation>Lesen über das Dateiende hinaus</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Datenträger voll</translation>
    </message>
    <message>
        <source>Invalid numeric input</source>
        <translation>Ungültige Zahleneingabe</translation>
    </message>
    <message>
        <source>The destination is the source file</source>
        <translation>Das Ziel ist die Quelldatei</translation>
    </message>
    <message>
        <source>The destination is the key file</source>
        <translation>Das Ziel ist die Schlüsseldatei</translation>
    </message>
    <message>
        <source>The destination is the log file</source>
        <translation>Das Ziel ist die Protokolldatei</translation>
    </message>
    <message>
        <source>The destination has other hard links</source>
        <translation>Das Ziel hat weitere harte Links</translation>
    </message>
    <message>
        <source>The destination is open in another program</source>
        <translation>Das Ziel ist in einem anderen Programm geöffnet</translation>
    </message>
    <message>
        <source>The destination is one of the files to process</source>
        <translation>Das Ziel ist eine der zu verarbeitenden Dateien</translation>
    </message>
    <message>
        <source>Another file of this batch has the same destination</source>
        <translation>Eine andere Datei dieses Stapels hat dasselbe Ziel</translation>
    </message>
    <message>
        <source>A file with that name already exists</source>
        <translation>Eine Datei mit diesem Namen existiert bereits</translation>
    </message>
    <message>
        <source>The key file cannot decrypt what it encrypts, so nothing was encrypted with it</source>
        <translation>Die Schlüsseldatei kann nicht entschlüsseln, was sie verschlüsselt; deshalb wurde nichts damit verschlüsselt</translation>
    </message>
    <message>
        <source>The system cannot format the date and time</source>
        <translation>Das System kann Datum und Uhrzeit nicht formatieren</translation>
    </message>
    <message>
        <source>I/O error %1</source>
        <extracomment>An error number of the system that has no text of its own</extracomment>
        <translation>E/A-Fehler %1</translation>
    </message>
    <message>
        <source>.</source>
        <extracomment>Ends an error message; a language with a full stop of its own (such as 。) puts it here</extracomment>
        <translation>.</translation>
    </message>
    <message>
        <source>There is no file to process in what was chosen</source>
        <translation>In der Auswahl ist keine Datei zu verarbeiten</translation>
    </message>
    <message>
        <source>Unexpected error</source>
        <translation>Unerwarteter Fehler</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A file&apos;s name, then what went wrong with it: the separator as the language writes it (&quot;%1 : %2&quot; with a no-break space, a full-width colon)</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>The destination already exists and was left as it is</source>
        <translation>Das Ziel ist bereits vorhanden und wurde unverändert gelassen</translation>
    </message>
    <message>
        <source>The password file holds more than 1 MiB</source>
        <translation>Die Passwortdatei enthält mehr als 1 MiB</translation>
    </message>
    <message>
        <source>The password file is neither UTF-8 text nor UTF-16 text with a byte order mark</source>
        <translation>Die Passwortdatei ist weder UTF-8-Text noch UTF-16-Text mit Byte-Order-Mark</translation>
    </message>
    <message>
        <source>Its folder does not exist</source>
        <translation>Der Ordner existiert nicht</translation>
    </message>
    <message>
        <source>It is a folder</source>
        <translation>Das ist ein Ordner</translation>
    </message>
    <message>
        <source>A folder has the destination&apos;s name</source>
        <translation>Ein Ordner trägt den Namen des Ziels</translation>
    </message>
    <message>
        <source>The destination&apos;s name is too long for its folder</source>
        <translation>Der Name des Ziels ist für seinen Ordner zu lang</translation>
    </message>
    <message>
        <source>The destination&apos;s folder was removed while the file was written</source>
        <translation>Der Ordner des Ziels wurde entfernt, während die Datei geschrieben wurde</translation>
    </message>
</context>
<context>
    <name>qandor::ui::Progress</name>
    <message>
        <source>Cancel</source>
        <extracomment>The progress window&apos;s button that stops the work</extracomment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%p%</source>
        <extracomment>The progress bar&apos;s percentage, %p its number: &quot;%p %&quot; with a no-break space, &quot;%%p&quot;, as the language writes a percentage</extracomment>
        <translation>%p&#xa0;%</translation>
    </message>
</context>
<context>
    <name>qandor::ui::QtPrompts</name>
    <message>
        <source>This file already exists:</source>
        <extracomment>Followed by the file&apos;s name</extracomment>
        <translation>Diese Datei existiert bereits:</translation>
    </message>
    <message numerus="yes">
        <source>These %n files already exist:</source>
        <extracomment>Followed by the list of files (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n Datei existiert bereits:</numerusform>
            <numerusform>Diese %n Dateien existieren bereits:</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace them, skip them, or cancel everything?</source>
        <extracomment>Asked once for every file of a batch that exists already; the buttons are Replace, Skip and Cancel</extracomment>
        <translation>Ersetzen, überspringen oder alles abbrechen?</translation>
    </message>
    <message>
        <source>Replace</source>
        <extracomment>A button: write over the files that exist already</extracomment>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Skip</source>
        <extracomment>A button: leave the files that exist already as they are and do the others</extracomment>
        <translation>Überspringen</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>Ends a list cut short: how many more files there are</extracomment>
        <translation>
            <numerusform>und %n weitere</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qandor::ui::TForm1</name>
    <message>
        <source>Encrypting</source>
        <extracomment>The progress window&apos;s title while a file is encrypted</extracomment>
        <translation>Wird verschlüsselt</translation>
    </message>
    <message>
        <source>Decrypting</source>
        <extracomment>The progress window&apos;s title while a file is decrypted</extracomment>
        <translation>Wird entschlüsselt</translation>
    </message>
    <message>
        <source>Select Key</source>
        <extracomment>The key icon&apos;s tooltip and its name for screen readers: choose the key file</extracomment>
        <translation>Schlüssel wählen</translation>
    </message>
    <message>
        <source>Select File</source>
        <extracomment>The folder icon&apos;s tooltip and its name for screen readers: choose the file to process</extracomment>
        <translation>Datei wählen</translation>
    </message>
    <message>
        <source>Click for Randomly Generated Password</source>
        <extracomment>The padlock icon&apos;s tooltip and its name for screen readers</extracomment>
        <translation>Klicken, um ein zufälliges Passwort zu erzeugen</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <extracomment>A button 99 pixels wide: keep it short</extracomment>
        <translation>Verschlüsseln</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <extracomment>A button 99 pixels wide: keep it short</extracomment>
        <translation>Entschlüsseln</translation>
    </message>
    <message>
        <source>(Password is Optional)</source>
        <extracomment>Under the password box</extracomment>
        <translation>(Passwort ist optional)</translation>
    </message>
    <message>
        <source>Cracking this code is Inconceivable!</source>
        <extracomment>The tagline under the logo, about 190 pixels wide at most; render it freely</extracomment>
        <translation>Diesen Code knacken? Undenkbar!</translation>
    </message>
    <message>
        <source>Qandor Encrytpion</source>
        <extracomment>The window&apos;s title; its misspelling is this program&apos;s own, a translation need not keep it</extracomment>
        <translation>Qandor-Verschlüsselung</translation>
    </message>
    <message>
        <source>No Key Selected</source>
        <translation>Kein Schlüssel ausgewählt</translation>
    </message>
    <message>
        <source>No File Selected</source>
        <translation>Keine Datei ausgewählt</translation>
    </message>
    <message>
        <source>Qandor logo</source>
        <extracomment>For screen readers</extracomment>
        <translation>Qandor-Logo</translation>
    </message>
    <message>
        <source>A shield holding a Q whose tail is a key</source>
        <extracomment>For screen readers: what the logo shows</extracomment>
        <translation>Ein Schild mit einem Q, dessen Schweif ein Schlüssel ist</translation>
    </message>
    <message>
        <source>Key file</source>
        <extracomment>For screen readers: the label that shows the chosen key file</extracomment>
        <translation>Schlüsseldatei</translation>
    </message>
    <message>
        <source>Source file</source>
        <extracomment>For screen readers: the label that shows the chosen file to encrypt or decrypt</extracomment>
        <translation>Quelldatei</translation>
    </message>
    <message>
        <source>Password</source>
        <extracomment>For screen readers: the password box</extracomment>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Optional</source>
        <extracomment>For screen readers: the password box may stay empty</extracomment>
        <translation>Optional</translation>
    </message>
    <message>
        <source>Key File</source>
        <extracomment>A file type in the key file dialog</extracomment>
        <translation>Schlüsseldatei</translation>
    </message>
    <message>
        <source>All files</source>
        <extracomment>A file type in the key file dialog</extracomment>
        <translation>Alle Dateien</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <extracomment>The file label when several files are chosen (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform>%n Dateien</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 %2</source>
        <extracomment>The progress window&apos;s text: &quot;Encrypting&quot; or &quot;Decrypting&quot;, then the file&apos;s name</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Folder for the encrypted files</source>
        <translation>Ordner für die verschlüsselten Dateien</translation>
    </message>
    <message>
        <source>Folder for the decrypted files</source>
        <translation>Ordner für die entschlüsselten Dateien</translation>
    </message>
    <message>
        <source>%1 file %2 of %3: %4</source>
        <extracomment>&quot;Encrypting&quot; or &quot;Decrypting&quot;, the file&apos;s number, how many, its name</extracomment>
        <translation>%1 – Datei %2 von %3: %4</translation>
    </message>
    <message>
        <source>1 file could not be encrypted:</source>
        <extracomment>Followed by the file&apos;s name and its error</extracomment>
        <translation>1 Datei konnte nicht verschlüsselt werden:</translation>
    </message>
    <message>
        <source>1 file could not be decrypted:</source>
        <extracomment>Followed by the file&apos;s name and its error</extracomment>
        <translation>1 Datei konnte nicht entschlüsselt werden:</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be encrypted:</source>
        <extracomment>Followed by the list of files and their errors (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n Datei konnte nicht verschlüsselt werden:</numerusform>
            <numerusform>%n Dateien konnten nicht verschlüsselt werden:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be decrypted:</source>
        <extracomment>Followed by the list of files and their errors (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n Datei konnte nicht entschlüsselt werden:</numerusform>
            <numerusform>%n Dateien konnten nicht entschlüsselt werden:</numerusform>
        </translation>
    </message>
    <message>
        <source>A file is still being processed. Stop it and close the window?</source>
        <translation>Eine Datei wird noch verarbeitet. Abbrechen und das Fenster schließen?</translation>
    </message>
    <message>
        <source>None</source>
        <extracomment>For screen readers: the key or file label when nothing is chosen</extracomment>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Looking for files</source>
        <extracomment>The progress window&apos;s title while the files of chosen folders are listed</extracomment>
        <translation>Dateien werden gesucht</translation>
    </message>
</context>
</TS>
