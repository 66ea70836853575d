# SPDX-License-Identifier: GPL-3.0-or-later
# "Encrypt with Qandor" and "Decrypt with Qandor" in the file managers' menus, their labels read
# from packaging/menu/labels.txt. Linux: a KDE service menu (Dolphin, Konqueror) and two Nemo
# actions, which start `qandor --encrypt -- %F`. Windows: the string table of qandor.exe that
# the MSI's verbs name in MUIVerb (packaging/windows/qandor.wxs.in), so Explorer shows the entry
# in the display language of the moment.
set(QANDOR_MENU_LABELS ${PROJECT_SOURCE_DIR}/packaging/menu/labels.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QANDOR_MENU_LABELS})
file(STRINGS ${QANDOR_MENU_LABELS} qandor_menu_lines ENCODING UTF-8 REGEX "^[^#]")

# The string ids Explorer asks for ("@...\qandor.exe,-201"); the .wxs names the same numbers.
set(QANDOR_MENU_ENCRYPT_ID 201)
set(QANDOR_MENU_DECRYPT_ID 202)

# Windows' language and sublanguage for each locale. A language without a region counts for all
# its regions; Chinese stays Simplified, as the window's texts do (zh_TW does not take zh_CN).
set(qandor_windows_language_ "LANG_NEUTRAL, SUBLANG_NEUTRAL")
set(qandor_windows_language_de "LANG_GERMAN, SUBLANG_NEUTRAL")
set(qandor_windows_language_fr "LANG_FRENCH, SUBLANG_NEUTRAL")
set(qandor_windows_language_es "LANG_SPANISH, SUBLANG_NEUTRAL")
set(qandor_windows_language_it "LANG_ITALIAN, SUBLANG_NEUTRAL")
set(qandor_windows_language_pt_BR "LANG_PORTUGUESE, SUBLANG_NEUTRAL")
set(qandor_windows_language_pl "LANG_POLISH, SUBLANG_NEUTRAL")
set(qandor_windows_language_ru "LANG_RUSSIAN, SUBLANG_NEUTRAL")
set(qandor_windows_language_tr "LANG_TURKISH, SUBLANG_NEUTRAL")
set(qandor_windows_language_zh_CN "LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED")
set(qandor_windows_language_ja "LANG_JAPANESE, SUBLANG_NEUTRAL")

set(qandor_kde_names "")
set(qandor_encrypt_names "")
set(qandor_decrypt_names "")
set(QANDOR_MENU_STRING_TABLES "#pragma code_page(65001)\n")
foreach(line IN LISTS qandor_menu_lines)
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 3)
        message(FATAL_ERROR "${QANDOR_MENU_LABELS}: not locale|Encrypt|Decrypt: ${line}")
    endif()
    list(GET fields 0 locale)
    list(GET fields 1 encrypt)
    list(GET fields 2 decrypt)
    if(NOT DEFINED qandor_windows_language_${locale})
        message(FATAL_ERROR "${QANDOR_MENU_LABELS}: no Windows language for \"${locale}\"")
    endif()
    set(key "Name")
    if(NOT locale STREQUAL "")
        set(key "Name[${locale}]")
    endif()
    string(APPEND qandor_encrypt_names "${key}=${encrypt}\n")
    string(APPEND qandor_decrypt_names "${key}=${decrypt}\n")
    string(APPEND QANDOR_MENU_STRING_TABLES
        "LANGUAGE ${qandor_windows_language_${locale}}\n"
        "STRINGTABLE\nBEGIN\n"
        "    ${QANDOR_MENU_ENCRYPT_ID} \"${encrypt}\"\n"
        "    ${QANDOR_MENU_DECRYPT_ID} \"${decrypt}\"\n"
        "END\n")
endforeach()

# Only the package's: the entries name the program as found on PATH.
if(WIN32 OR NOT TARGET qandor OR NOT QANDOR_PACKAGED)
    return()
endif()

# "--" before the names: a file whose name starts with "-" is never read as an option. Every
# file's type is an application/octet-stream to KDE; inode/directory adds the folders.
set(qandor_menu_dir ${CMAKE_BINARY_DIR}/menu)
file(WRITE ${qandor_menu_dir}/qandor-service-menu.desktop
"[Desktop Entry]
Type=Service
Name=Qandor
X-KDE-ServiceTypes=KonqPopupMenu/Plugin
MimeType=application/octet-stream;inode/directory;
Actions=encrypt;decrypt;
Icon=qandor

[Desktop Action encrypt]
${qandor_encrypt_names}Icon=qandor
Exec=qandor --encrypt -- %F

[Desktop Action decrypt]
${qandor_decrypt_names}Icon=qandor
Exec=qandor --decrypt -- %F
")
# Nemo puts each name in double quotes (Quote=double) and splits the line as a shell would.
foreach(direction encrypt decrypt)
    file(WRITE ${qandor_menu_dir}/qandor-${direction}.nemo_action
"[Nemo Action]
Active=true
${qandor_${direction}_names}Icon-Name=qandor
Exec=qandor --${direction} -- %F
Selection=notnone
Extensions=any;
Quote=double
Dependencies=qandor;
")
endforeach()
install(FILES ${qandor_menu_dir}/qandor-service-menu.desktop DESTINATION share/kio/servicemenus
    RENAME qandor.desktop)
install(FILES ${qandor_menu_dir}/qandor-encrypt.nemo_action ${qandor_menu_dir}/qandor-decrypt.nemo_action
    DESTINATION share/nemo/actions)
