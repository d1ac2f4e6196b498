#pragma once
// TZAESCrypt: AES-256 through the maker's security library, loaded by name
// for each call and freed again ("LumSecurity.dll" here, "LumSecurity64.dll"
// in the 64-bit build, chosen when building with OSTRAK_AUTHMAIL64).
//
// Decode gives the clear text of a cipher text, Encode the reverse. A blank
// password (blanks only too) means the library's default key; any other
// password is the key as given. When the library lacks SetKey it decrypts
// under whatever key it holds; when it lacks DataDecryptionAes (Encode:
// DataEncryptionAes) the result is "". Every error comes back with its class
// and "Error al de-cifrar en AES256. Error: " (Encode: "Error al cifrar en
// AES256. Error: ") before its message.
//
// The default key is a setting: the environment variable
// OSTRAK_AUTHMAIL_AES_KEY when it is set and not empty, otherwise the key
// the suite ships with. It must be 32 characters of the Base64 alphabet.
// Neither the key nor a clear text is ever written to a log, a message or a
// file; copies held here are wiped after use.

#include <QString>

class TZAESCrypt {
public:
    static QString Decode(const QString& Str, const QString& Password);
    static QString Encode(const QString& Str, const QString& Password);
};

// The library file name this build loads: "LumSecurity.dll" or "LumSecurity64.dll".
QString LumSecurityLibraryName();
// The default key (see above); raises when the setting is not a valid key,
// without showing it.
QString AesDefaultKey();
