<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>qandor::ui::Errors</name>
    <message>
        <source>File not found</source>
        <translation>Dosya bulunamadı</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Geçersiz dosya adı</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Çok fazla açık dosya var</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Dosya erişimi reddedildi</translation>
    </message>
    <message>
        <source>Read beyond end of file</source>
        <translation>Dosyanın sonundan öteye okuma</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Disk dolu</translation>
    </message>
    <message>
        <source>Invalid numeric input</source>
        <translation>Geçersiz sayısal giriş</translation>
    </message>
    <message>
        <source>The destination is the source file</source>
        <translation>Hedef, kaynak dosyanın kendisi</translation>
    </message>
    <message>
        <source>The destination is the key file</source>
        <translation>Hedef, anahtar dosyasının kendisi</translation>
    </message>
    <message>
        <source>The destination is the log file</source>
        <translation>Hedef, günlük dosyasının kendisi</translation>
    </message>
    <message>
        <source>The destination has other hard links</source>
        <translation>Hedefin başka sabit bağlantıları var</translation>
    </message>
    <message>
        <source>The destination is open in another program</source>
        <translation>Hedef başka bir programda açık</translation>
    </message>
    <message>
        <source>The destination is one of the files to process</source>
        <translation>Hedef, işlenecek dosyalardan biri</translation>
    </message>
    <message>
        <source>Another file of this batch has the same destination</source>
        <translation>Bu toplu işteki başka bir dosyanın hedefi de aynı</translation>
    </message>
    <message>
        <source>A file with that name already exists</source>
        <translation>Bu adda bir dosya zaten var</translation>
    </message>
    <message>
        <source>The key file cannot decrypt what it encrypts, so nothing was encrypted with it</source>
        <translation>Anahtar dosyası şifrelediğini çözemiyor, bu yüzden onunla hiçbir şey şifrelenmedi</translation>
    </message>
    <message>
        <source>The system cannot format the date and time</source>
        <translation>Sistem tarihi ve saati biçimlendiremiyor</translation>
    </message>
    <message>
        <source>I/O error %1</source>
        <extracomment>An error number of the system that has no text of its own</extracomment>
        <translation>G/Ç hatası %1</translation>
    </message>
    <message>
        <source>.</source>
        <extracomment>Ends an error message; a language with a full stop of its own (such as 。) puts it here</extracomment>
        <translation>.</translation>
    </message>
    <message>
        <source>There is no file to process in what was chosen</source>
        <translation>Seçilenler arasında işlenecek dosya yok</translation>
    </message>
    <message>
        <source>Unexpected error</source>
        <translation>Beklenmeyen hata</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A file&apos;s name, then what went wrong with it: the separator as the language writes it (&quot;%1 : %2&quot; with a no-break space, a full-width colon)</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>The destination already exists and was left as it is</source>
        <translation>Hedef zaten var ve olduğu gibi bırakıldı</translation>
    </message>
    <message>
        <source>The password file holds more than 1 MiB</source>
        <translation>Parola dosyası 1 MiB boyutunu aşıyor</translation>
    </message>
    <message>
        <source>The password file is neither UTF-8 text nor UTF-16 text with a byte order mark</source>
        <translation>Parola dosyası ne UTF-8 metni ne de bayt sırası işaretli UTF-16 metni</translation>
    </message>
    <message>
        <source>Its folder does not exist</source>
        <translation>Klasörü yok</translation>
    </message>
    <message>
        <source>It is a folder</source>
        <translation>Bu bir klasör</translation>
    </message>
    <message>
        <source>A folder has the destination&apos;s name</source>
        <translation>Hedefin adını taşıyan bir klasör var</translation>
    </message>
    <message>
        <source>The destination&apos;s name is too long for its folder</source>
        <translation>Hedefin adı klasörü için fazla uzun</translation>
    </message>
    <message>
        <source>The destination&apos;s folder was removed while the file was written</source>
        <translation>Dosya yazılırken hedefin klasörü kaldırıldı</translation>
    </message>
</context>
<context>
    <name>qandor::ui::Progress</name>
    <message>
        <source>Cancel</source>
        <extracomment>The progress window&apos;s button that stops the work</extracomment>
        <translation>İptal</translation>
    </message>
    <message>
        <source>%p%</source>
        <extracomment>The progress bar&apos;s percentage, %p its number: &quot;%p %&quot; with a no-break space, &quot;%%p&quot;, as the language writes a percentage</extracomment>
        <translation>%%p</translation>
    </message>
</context>
<context>
    <name>qandor::ui::QtPrompts</name>
    <message>
        <source>This file already exists:</source>
        <extracomment>Followed by the file&apos;s name</extracomment>
        <translation>Bu dosya zaten var:</translation>
    </message>
    <message numerus="yes">
        <source>These %n files already exist:</source>
        <extracomment>Followed by the list of files (never fewer than 2)</extracomment>
        <translation>
            <numerusform>Bu %n dosya zaten var:</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace them, skip them, or cancel everything?</source>
        <extracomment>Asked once for every file of a batch that exists already; the buttons are Replace, Skip and Cancel</extracomment>
        <translation>Değiştirilsin mi, atlansın mı, yoksa tümü iptal mi edilsin?</translation>
    </message>
    <message>
        <source>Replace</source>
        <extracomment>A button: write over the files that exist already</extracomment>
        <translation>Değiştir</translation>
    </message>
    <message>
        <source>Skip</source>
        <extracomment>A button: leave the files that exist already as they are and do the others</extracomment>
        <translation>Atla</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>Ends a list cut short: how many more files there are</extracomment>
        <translation>
            <numerusform>ve %n tane daha</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qandor::ui::TForm1</name>
    <message>
        <source>Encrypting</source>
        <extracomment>The progress window&apos;s title while a file is encrypted</extracomment>
        <translation>Şifreleniyor</translation>
    </message>
    <message>
        <source>Decrypting</source>
        <extracomment>The progress window&apos;s title while a file is decrypted</extracomment>
        <translation>Şifre çözülüyor</translation>
    </message>
    <message>
        <source>Select Key</source>
        <extracomment>The key icon&apos;s tooltip and its name for screen readers: choose the key file</extracomment>
        <translation>Anahtar seç</translation>
    </message>
    <message>
        <source>Select File</source>
        <extracomment>The folder icon&apos;s tooltip and its name for screen readers: choose the file to process</extracomment>
        <translation>Dosya seç</translation>
    </message>
    <message>
        <source>Click for Randomly Generated Password</source>
        <extracomment>The padlock icon&apos;s tooltip and its name for screen readers</extracomment>
        <translation>Rastgele parola üretmek için tıklayın</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <extracomment>A button 99 pixels wide: keep it short</extracomment>
        <translation>Şifrele</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <extracomment>A button 99 pixels wide: keep it short</extracomment>
        <translation>Şifreyi çöz</translation>
    </message>
    <message>
        <source>(Password is Optional)</source>
        <extracomment>Under the password box</extracomment>
        <translation>(Parola isteğe bağlıdır)</translation>
    </message>
    <message>
        <source>Cracking this code is Inconceivable!</source>
        <extracomment>The tagline under the logo, about 190 pixels wide at most; render it freely</extracomment>
        <translation>Bu şifreyi kırmak mı? Akıl almaz!</translation>
    </message>
    <message>
        <source>Qandor Encrytpion</source>
        <extracomment>The window&apos;s title; its misspelling is this program&apos;s own, a translation need not keep it</extracomment>
        <translation>Qandor Şifreleme</translation>
    </message>
    <message>
        <source>No Key Selected</source>
        <translation>Anahtar seçilmedi</translation>
    </message>
    <message>
        <source>No File Selected</source>
        <translation>Dosya seçilmedi</translation>
    </message>
    <message>
        <source>Qandor logo</source>
        <extracomment>For screen readers</extracomment>
        <translation>Qandor logosu</translation>
    </message>
    <message>
        <source>A shield holding a Q whose tail is a key</source>
        <extracomment>For screen readers: what the logo shows</extracomment>
        <translation>Kuyruğu bir anahtar olan Q harfini taşıyan bir kalkan</translation>
    </message>
    <message>
        <source>Key file</source>
        <extracomment>For screen readers: the label that shows the chosen key file</extracomment>
        <translation>Anahtar dosyası</translation>
    </message>
    <message>
        <source>Source file</source>
        <extracomment>For screen readers: the label that shows the chosen file to encrypt or decrypt</extracomment>
        <translation>Kaynak dosya</translation>
    </message>
    <message>
        <source>Password</source>
        <extracomment>For screen readers: the password box</extracomment>
        <translation>Parola</translation>
    </message>
    <message>
        <source>Optional</source>
        <extracomment>For screen readers: the password box may stay empty</extracomment>
        <translation>İsteğe bağlı</translation>
    </message>
    <message>
        <source>Key File</source>
        <extracomment>A file type in the key file dialog</extracomment>
        <translation>Anahtar dosyası</translation>
    </message>
    <message>
        <source>All files</source>
        <extracomment>A file type in the key file dialog</extracomment>
        <translation>Tüm dosyalar</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <extracomment>The file label when several files are chosen (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n dosya</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 %2</source>
        <extracomment>The progress window&apos;s text: &quot;Encrypting&quot; or &quot;Decrypting&quot;, then the file&apos;s name</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Folder for the encrypted files</source>
        <translation>Şifrelenen dosyaların klasörü</translation>
    </message>
    <message>
        <source>Folder for the decrypted files</source>
        <translation>Şifresi çözülen dosyaların klasörü</translation>
    </message>
    <message>
        <source>%1 file %2 of %3: %4</source>
        <extracomment>&quot;Encrypting&quot; or &quot;Decrypting&quot;, the file&apos;s number, how many, its name</extracomment>
        <translation>%1 – dosya %2 / %3: %4</translation>
    </message>
    <message>
        <source>1 file could not be encrypted:</source>
        <extracomment>Followed by the file&apos;s name and its error</extracomment>
        <translation>1 dosya şifrelenemedi:</translation>
    </message>
    <message>
        <source>1 file could not be decrypted:</source>
        <extracomment>Followed by the file&apos;s name and its error</extracomment>
        <translation>1 dosyanın şifresi çözülemedi:</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be encrypted:</source>
        <extracomment>Followed by the list of files and their errors (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n dosya şifrelenemedi:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be decrypted:</source>
        <extracomment>Followed by the list of files and their errors (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n dosyanın şifresi çözülemedi:</numerusform>
        </translation>
    </message>
    <message>
        <source>A file is still being processed. Stop it and close the window?</source>
        <translation>Bir dosya hâlâ işleniyor. İşlem durdurulup pencere kapatılsın mı?</translation>
    </message>
    <message>
        <source>None</source>
        <extracomment>For screen readers: the key or file label when nothing is chosen</extracomment>
        <translation>Yok</translation>
    </message>
    <message>
        <source>Looking for files</source>
        <extracomment>The progress window&apos;s title while the files of chosen folders are listed</extracomment>
        <translation>Dosyalar aranıyor</translation>
    </message>
</context>
</TS>
