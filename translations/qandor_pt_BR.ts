<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>qandor::ui::Errors</name>
    <message>
        <source>File not found</source>
        <translation>Arquivo não encontrado</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Nome de arquivo inválido</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Muitos arquivos abertos</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Acesso ao arquivo negado</translation>
    </message>
    <message>
        <source>Read beyond end of file</source>
        <translation>Leitura além do fim do arquivo</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Disco cheio</translation>
    </message>
    <message>
        <source>Invalid numeric input</source>
        <translation>Entrada numérica inválida</translation>
    </message>
    <message>
        <source>The destination is the source file</source>
        <translation>O destino é o arquivo de origem</translation>
    </message>
    <message>
        <source>The destination is the key file</source>
        <translation>O destino é o arquivo de chave</translation>
    </message>
    <message>
        <source>The destination is the log file</source>
        <translation>O destino é o arquivo de log</translation>
    </message>
    <message>
        <source>The destination has other hard links</source>
        <translation>O destino tem outros links físicos</translation>
    </message>
    <message>
        <source>The destination is open in another program</source>
        <translation>O destino está aberto em outro programa</translation>
    </message>
    <message>
        <source>The destination is one of the files to process</source>
        <translation>O destino é um dos arquivos a processar</translation>
    </message>
    <message>
        <source>Another file of this batch has the same destination</source>
        <translation>Outro arquivo deste lote tem o mesmo destino</translation>
    </message>
    <message>
        <source>A file with that name already exists</source>
        <translation>Já existe um arquivo com esse nome</translation>
    </message>
    <message>
        <source>The key file cannot decrypt what it encrypts, so nothing was encrypted with it</source>
        <translation>O arquivo de chave não consegue descriptografar o que criptografa, por isso nada foi criptografado com ele</translation>
    </message>
    <message>
        <source>The system cannot format the date and time</source>
        <translation>O sistema não consegue formatar a data e a hora</translation>
    </message>
    <message>
        <source>I/O error %1</source>
        <extracomment>An error number of the system that has no text of its own</extracomment>
        <translation>Erro de E/S %1</translation>
    </message>
    <message>
        <source>.</source>
        <extracomment>Ends an error message; a language with a full stop of its own (such as 。) puts it here</extracomment>
        <translation>.</translation>
    </message>
    <message>
        <source>There is no file to process in what was chosen</source>
        <translation>A seleção não contém nenhum arquivo a processar</translation>
    </message>
    <message>
        <source>Unexpected error</source>
        <translation>Erro inesperado</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A file&apos;s name, then what went wrong with it: the separator as the language writes it (&quot;%1 : %2&quot; with a no-break space, a full-width colon)</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>The destination already exists and was left as it is</source>
        <translation>O destino já existe e foi deixado como estava</translation>
    </message>
    <message>
        <source>The password file holds more than 1 MiB</source>
        <translation>O arquivo de senha tem mais de 1 MiB</translation>
    </message>
    <message>
        <source>The password file is neither UTF-8 text nor UTF-16 text with a byte order mark</source>
        <translation>O arquivo de senha não é texto UTF-8 nem texto UTF-16 com marca de ordem de bytes</translation>
    </message>
    <message>
        <source>Its folder does not exist</source>
        <translation>Sua pasta não existe</translation>
    </message>
    <message>
        <source>It is a folder</source>
        <translation>É uma pasta</translation>
    </message>
    <message>
        <source>A folder has the destination&apos;s name</source>
        <translation>Uma pasta tem o nome do destino</translation>
    </message>
    <message>
        <source>The destination&apos;s name is too long for its folder</source>
        <translation>O nome do destino é longo demais para sua pasta</translation>
    </message>
    <message>
        <source>The destination&apos;s folder was removed while the file was written</source>
        <translation>A pasta do destino foi removida enquanto o arquivo era gravado</translation>
    </message>
</context>
<context>
    <name>qandor::ui::Progress</name>
    <message>
        <source>Cancel</source>
        <extracomment>The progress window&apos;s button that stops the work</extracomment>
        <translation>Cancelar</translation>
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
        <translation>Este arquivo já existe:</translation>
    </message>
    <message numerus="yes">
        <source>These %n files already exist:</source>
        <extracomment>Followed by the list of files (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n arquivo já existe:</numerusform>
            <numerusform>Estes %n arquivos já existem:</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace them, skip them, or cancel everything?</source>
        <extracomment>Asked once for every file of a batch that exists already; the buttons are Replace, Skip and Cancel</extracomment>
        <translation>Substituí-los, ignorá-los ou cancelar tudo?</translation>
    </message>
    <message>
        <source>Replace</source>
        <extracomment>A button: write over the files that exist already</extracomment>
        <translation>Substituir</translation>
    </message>
    <message>
        <source>Skip</source>
        <extracomment>A button: leave the files that exist already as they are and do the others</extracomment>
        <translation>Ignorar</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>Ends a list cut short: how many more files there are</extracomment>
        <translation>
            <numerusform>e mais %n</numerusform>
            <numerusform>e mais %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qandor::ui::TForm1</name>
    <message>
        <source>Encrypting</source>
        <extracomment>The progress window&apos;s title while a file is encrypted</extracomment>
        <translation>Criptografando</translation>
    </message>
    <message>
        <source>Decrypting</source>
        <extracomment>The progress window&apos;s title while a file is decrypted</extracomment>
        <translation>Descriptografando</translation>
    </message>
    <message>
        <source>Select Key</source>
        <extracomment>The key icon&apos;s tooltip and its name for screen readers: choose the key file</extracomment>
        <translation>Selecionar chave</translation>
    </message>
    <message>
        <source>Select File</source>
        <extracomment>The folder icon&apos;s tooltip and its name for screen readers: choose the file to process</extracomment>
        <translation>Selecionar arquivo</translation>
    </message>
    <message>
        <source>Click for Randomly Generated Password</source>
        <extracomment>The padlock icon&apos;s tooltip and its name for screen readers</extracomment>
        <translation>Clique para gerar uma senha aleatória</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <extracomment>A button 99 pixels wide: keep it short</extracomment>
        <translation>Criptografar</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <extracomment>A button 99 pixels wide: keep it short</extracomment>
        <translation>Descriptografar</translation>
    </message>
    <message>
        <source>(Password is Optional)</source>
        <extracomment>Under the password box</extracomment>
        <translation>(A senha é opcional)</translation>
    </message>
    <message>
        <source>Cracking this code is Inconceivable!</source>
        <extracomment>The tagline under the logo, about 190 pixels wide at most; render it freely</extracomment>
        <translation>Quebrar este código? Inconcebível!</translation>
    </message>
    <message>
        <source>Qandor Encrytpion</source>
        <extracomment>The window&apos;s title; its misspelling is this program&apos;s own, a translation need not keep it</extracomment>
        <translation>Criptografia Qandor</translation>
    </message>
    <message>
        <source>No Key Selected</source>
        <translation>Nenhuma chave selecionada</translation>
    </message>
    <message>
        <source>No File Selected</source>
        <translation>Nenhum arquivo selecionado</translation>
    </message>
    <message>
        <source>Qandor logo</source>
        <extracomment>For screen readers</extracomment>
        <translation>Logotipo do Qandor</translation>
    </message>
    <message>
        <source>A shield holding a Q whose tail is a key</source>
        <extracomment>For screen readers: what the logo shows</extracomment>
        <translation>Um escudo com um Q cuja cauda é uma chave</translation>
    </message>
    <message>
        <source>Key file</source>
        <extracomment>For screen readers: the label that shows the chosen key file</extracomment>
        <translation>Arquivo de chave</translation>
    </message>
    <message>
        <source>Source file</source>
        <extracomment>For screen readers: the label that shows the chosen file to encrypt or decrypt</extracomment>
        <translation>Arquivo de origem</translation>
    </message>
    <message>
        <source>Password</source>
        <extracomment>For screen readers: the password box</extracomment>
        <translation>Senha</translation>
    </message>
    <message>
        <source>Optional</source>
        <extracomment>For screen readers: the password box may stay empty</extracomment>
        <translation>Opcional</translation>
    </message>
    <message>
        <source>Key File</source>
        <extracomment>A file type in the key file dialog</extracomment>
        <translation>Arquivo de chave</translation>
    </message>
    <message>
        <source>All files</source>
        <extracomment>A file type in the key file dialog</extracomment>
        <translation>Todos os arquivos</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <extracomment>The file label when several files are chosen (never fewer than 2)</extracomment>
        <translation>
            <numerusform>%n arquivo</numerusform>
            <numerusform>%n arquivos</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 %2</source>
        <extracomment>The progress window&apos;s text: &quot;Encrypting&quot; or &quot;Decrypting&quot;, then the file&apos;s name</extracomment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Folder for the encrypted files</source>
        <translation>Pasta para os arquivos criptografados</translation>
    </message>
    <message>
        <source>Folder for the decrypted files</source>
        <translation>Pasta para os arquivos descriptografados</translation>
    </message>
    <message>
        <source>%1 file %2 of %3: %4</source>
        <extracomment>&quot;Encrypting&quot; or &quot;Decrypting&quot;, the file&apos;s number, how many, its name</extracomment>
        <translation>%1 arquivo %2 de %3: %4</translation>
    </message>
    <message>
        <source>1 file could not be encrypted:</source>
        <extracomment>Followed by the file&apos;s name and its error</extracomment>
        <translation>Não foi possível criptografar 1 arquivo:</translation>
    </message>
    <message>
        <source>1 file could not be decrypted:</source>
        <extracomment>Followed by the file&apos;s name and its error</extracomment>
        <translation>Não foi possível descriptografar 1 arquivo:</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be encrypted:</source>
        <extracomment>Followed by the list of files and their errors (never fewer than 2)</extracomment>
        <translation>
            <numerusform>Não foi possível criptografar %n arquivo:</numerusform>
            <numerusform>Não foi possível criptografar %n arquivos:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be decrypted:</source>
        <extracomment>Followed by the list of files and their errors (never fewer than 2)</extracomment>
        <translation>
            <numerusform>Não foi possível descriptografar %n arquivo:</numerusform>
            <numerusform>Não foi possível descriptografar %n arquivos:</numerusform>
        </translation>
    </message>
    <message>
        <source>A file is still being processed. Stop it and close the window?</source>
        <translation>Um arquivo ainda está sendo processado. Interromper e fechar a janela?</translation>
    </message>
    <message>
        <source>None</source>
        <extracomment>For screen readers: the key or file label when nothing is chosen</extracomment>
        <translation>Nenhum</translation>
    </message>
    <message>
        <source>Looking for files</source>
        <extracomment>The progress window&apos;s title while the files of chosen folders are listed</extracomment>
        <translation>Procurando arquivos</translation>
    </message>
</context>
</TS>
