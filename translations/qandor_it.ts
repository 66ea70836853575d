<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>qandor::ui::Errors</name>
    <message>
        <source>File not found</source>
        <translation>File non trovato</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Nome file non valido</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Troppi file aperti</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Accesso al file negato</translation>
    </message>
    <message>
        <source>Read beyond end of file</source>
        <translation>Lettura oltre la fine del file</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Disco pieno</translation>
    </message>
    <message>
        <source>Invalid numeric input</source>
        <translation>Input numerico non valido</translation>
    </message>
    <message>
        <source>The destination is the source file</source>
        <translation>La destinazione è il file di origine</translation>
    </message>
    <message>
        <source>The destination is the key file</source>
        <translation>La destinazione è il file chiave</translation>
    </message>
    <message>
        <source>The destination is the log file</source>
        <translation>La destinazione è il file di registro</translation>
    </message>
    <message>
        <source>The destination has other hard links</source>
        <translation>La destinazione ha altri collegamenti fisici</translation>
    </message>
    <message>
        <source>The destination is open in another program</source>
        <translation>La destinazione è aperta in un altro programma</translation>
    </message>
    <message>
        <source>The destination is one of the files to process</source>
        <translation>La destinazione è uno dei file da elaborare</translation>
    </message>
    <message>
        <source>Another file of this batch has the same destination</source>
        <translation>Un altro file di questo gruppo ha la stessa destinazione</translation>
    </message>
    <message>
        <source>A file with that name already exists</source>
        <translation>Esiste già un file con questo nome</translation>
    </message>
    <message>
        <source>The key file cannot decrypt what it encrypts, so nothing was encrypted with it</source>
        <translation>Il file chiave non riesce a decifrare ciò che cifra, quindi non è stato cifrato nulla</translation>
    </message>
    <message>
        <source>The system cannot format the date and time</source>
        <translation>Il sistema non riesce a formattare data e ora</translation>
    </message>
    <message>
        <source>I/O error %1</source>
        <extracomment>An error number of the system that has no text of its own</extracomment>
        <translation>Errore di I/O %1</translation>
    </message>
    <message>
        <source>.</source>
        <extracomment>Ends an error message; a language with a full stop of its own (such as 。) puts it here</extracomment>
        <translation>.</translation>
    </message>
    <message>
        <source>There is no file to process in what was chosen</source>
        <translation>La selezione non contiene alcun file da elaborare</translation>
    </message>
    <message>
        <source>Unexpected error</source>
        <translation>Errore imprevisto</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A file&apos;s name, then what went wrong with it: the separator as the language writes it (&quot;%1 : %2&quot; with a no-break space, a full-width colon)</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>The destination already exists and was left as it is</source>
        <translation>La destinazione esiste già ed è stata lasciata invariata</translation>
    </message>
    <message>
        <source>The password file holds more than 1 MiB</source>
        <translation>Il file della password contiene più di 1 MiB</translation>
    </message>
    <message>
        <source>The password file is neither UTF-8 text nor UTF-16 text with a byte order mark</source>
        <translation>Il file della password non è né testo UTF-8 né testo UTF-16 con indicatore di ordine dei byte</translation>
    </message>
    <message>
        <source>Its folder does not exist</source>
        <translation>La sua cartella non esiste</translation>
    </message>
    <message>
        <source>It is a folder</source>
        <translation>È una cartella</translation>
    </message>
    <message>
        <source>A folder has the destination&apos;s name</source>
        <translation>Una cartella ha il nome della destinazione</translation>
    </message>
    <message>
        <source>The destination&apos;s name is too long for its folder</source>
        <translation>Il nome della destinazione è troppo lungo per la sua cartella</translation>
    </message>
    <message>
        <source>The destination&apos;s folder was removed while the file was written</source>
        <translation>La cartella della destinazione è stata rimossa durante la scrittura del file</translation>
    </message>
</context>
<context>
    <name>qandor::ui::Progress</name>
    <message>
        <source>Cancel</source>
        <extracomment>The progress window&apos;s button that stops the work</extracomment>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>%p%</source>
        <extracomment>The progress bar&apos;s percentage, %p its number: &quot;%p %&quot; with a no-break space, &quot;%%p&quot;, as the language writes a percentage</extracomment>
        <translation>%p%</translation>
    </message>
</context>
<context>
    <name>qandor::ui::QtPrompts</name>
    <message>
        <source>This file already exists:</source>
        <extracomment>Followed by the file&apos;s name</extracomment>
        <translation>Questo file esiste già:</translation>
    </message>
    <message numerus="yes">
        <source>These %n files already exist:</source>
        <extracomment>Followed by the list of files (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n file esiste già:</numerusform>
            <numerusform>Questi %n file esistono già:</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace them, skip them, or cancel everything?</source>
        <extracomment>Asked once for every file of a batch that exists already; the buttons are Replace, Skip and Cancel</extracomment>
        <translation>Sostituirli, saltarli o annullare tutto?</translation>
    </message>
    <message>
        <source>Replace</source>
        <extracomment>A button: write over the files that exist already</extracomment>
        <translation>Sostituisci</translation>
    </message>
    <message>
        <source>Skip</source>
        <extracomment>A button: leave the files that exist already as they are and do the others</extracomment>
        <translation>Salta</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>Ends a list cut short: how many more files there are</extracomment>
        <translation>
            <numerusform>e %n altro</numerusform>
            <numerusform>e altri %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qandor::ui::TForm1</name>
    <message>
        <source>Encrypting</source>
        <extracomment>The progress window&apos;s title while a file is encrypted</extracomment>
        <translation>Cifratura</translation>
    </message>
    <message>
        <source>Decrypting</source>
        <extracomment>The progress window&apos;s title while a file is decrypted</extracomment>
        <translation>Decifratura</translation>
    </message>
    <message>
        <source>Select Key</source>
        <extracomment>The key icon&apos;s tooltip and its name for screen readers: choose the key file</extracomment>
        <translation>Scegli la chiave</translation>
    </message>
    <message>
        <source>Select File</source>
        <extracomment>The folder icon&apos;s tooltip and its name for screen readers: choose the file to process</extracomment>
        <translation>Scegli il file</translation>
    </message>
    <message>
        <source>Click for Randomly Generated Password</source>
        <extracomment>The padlock icon&apos;s tooltip and its name for screen readers</extracomment>
        <translation>Fai clic per una password casuale</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <extracomment>A button 99 pixels wide: keep it short</extracomment>
        <translation>Cifra</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <extracomment>A button 99 pixels wide: keep it short</extracomment>
        <translation>Decifra</translation>
    </message>
    <message>
        <source>(Password is Optional)</source>
        <extracomment>Under the password box</extracomment>
        <translation>(La password è facoltativa)</translation>
    </message>
    <message>
        <source>Cracking this code is Inconceivable!</source>
        <extracomment>The tagline under the logo, about 190 pixels wide at most; render it freely</extracomment>
        <translation>Violare questo codice? Inconcepibile!</translation>
    </message>
    <message>
        <source>Qandor Encrytpion</source>
        <extracomment>The window&apos;s title; its misspelling is this program&apos;s own, a translation need not keep it</extracomment>
        <translation>Cifratura Qandor</translation>
    </message>
    <message>
        <source>No Key Selected</source>
        <translation>Nessuna chiave scelta</translation>
    </message>
    <message>
        <source>No File Selected</source>
        <translation>Nessun file scelto</translation>
    </message>
    <message>
        <source>Qandor logo</source>
        <extracomment>For screen readers</extracomment>
        <translation>Logo di Qandor</translation>
    </message>
    <message>
        <source>A shield holding a Q whose tail is a key</source>
        <extracomment>For screen readers: what the logo shows</extracomment>
        <translation>Uno scudo con una Q la cui coda è una chiave</translation>
    </message>
    <message>
        <source>Key file</source>
        <extracomment>For screen readers: the label that shows the chosen key file</extracomment>
        <translation>File chiave</translation>
    </message>
    <message>
        <source>Source file</source>
        <extracomment>For screen readers: the label that shows the chosen file to encrypt or decrypt</extracomment>
        <translation>File di origine</translation>
    </message>
    <message>
        <source>Password</source>
        <extracomment>For screen readers: the password box</extracomment>
        <translation>Password</translation>
    </message>
    <message>
        <source>Optional</source>
        <extracomment>For screen readers: the password box may stay empty</extracomment>
        <translation>Facoltativa</translation>
    </message>
    <message>
        <source>Key File</source>
        <extracomment>A file type in the key file dialog</extracomment>
        <translation>File chiave</translation>
    </message>
    <message>
        <source>All files</source>
        <extracomment>A file type in the key file dialog</extracomment>
        <translation>Tutti i file</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <extracomment>The file label when several files are chosen (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n file</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 %2</source>
        <extracomment>The progress window&apos;s text: &quot;Encrypting&quot; or &quot;Decrypting&quot;, then the file&apos;s name</extracomment>
        <translation>%1 di %2</translation>
    </message>
    <message>
        <source>Folder for the encrypted files</source>
        <translation>Cartella per i file cifrati</translation>
    </message>
    <message>
        <source>Folder for the decrypted files</source>
        <translation>Cartella per i file decifrati</translation>
    </message>
    <message>
        <source>%1 file %2 of %3: %4</source>
        <extracomment>&quot;Encrypting&quot; or &quot;Decrypting&quot;, the file&apos;s number, how many, its name</extracomment>
        <translation>%1 – file %2 di %3: %4</translation>
    </message>
    <message>
        <source>1 file could not be encrypted:</source>
        <extracomment>Followed by the file&apos;s name and its error</extracomment>
        <translation>Non è stato possibile cifrare 1 file:</translation>
    </message>
    <message>
        <source>1 file could not be decrypted:</source>
        <extracomment>Followed by the file&apos;s name and its error</extracomment>
        <translation>Non è stato possibile decifrare 1 file:</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be encrypted:</source>
        <extracomment>Followed by the list of files and their errors (never fewer than 2)</extracomment>
        <translation>
            <numerusform>Non è stato possibile cifrare %n file:</numerusform>
            <numerusform>Non è stato possibile cifrare %n file:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be decrypted:</source>
        <extracomment>Followed by the list of files and their errors (never fewer than 2)</extracomment>
        <translation>
            <numerusform>Non è stato possibile decifrare %n file:</numerusform>
            <numerusform>Non è stato possibile decifrare %n file:</numerusform>
        </translation>
    </message>
    <message>
        <source>A file is still being processed. Stop it and close the window?</source>
        <translation>Un file è ancora in elaborazione. Interromperlo e chiudere la finestra?</translation>
    </message>
    <message>
        <source>None</source>
        <extracomment>For screen readers: the key or file label when nothing is chosen</extracomment>
        <translation>Nessuno</translation>
    </message>
    <message>
        <source>Looking for files</source>
        <extracomment>The progress window&apos;s title while the files of chosen folders are listed</extracomment>
        <translation>Ricerca dei file</translation>
    </message>
</context>
</TS>
