#pragma once
// TRegistry: the current user's registry keys and values, kept in one file
// under OSTRAK_HOME (<root>/registry/HKEY_CURRENT_USER.json).
//
// A key path is a list of names separated by "\". A path that starts with "\"
// is taken from RootKey; any other path from the key that is open, or from
// RootKey when none is. Key and value names are matched without case and kept
// as they were first written. Only HKEY_CURRENT_USER is stored; every other
// root reads as an empty tree in which no key can be made.
//
// Behaviour a caller relies on, as the platform has it:
//   - OpenKey(key, canCreate) makes the key the current one (closing the
//     previous) and gives true, or gives false when the key is missing and
//     canCreate is false (the previous key then stays open). OpenKeyReadOnly
//     opens for reading.
//   - ReadString of a missing value (or with no key open) gives "". ReadInteger
//     and ReadBool of a missing value raise ERegistryException "Failed to get
//     data for 'X'"; reading a value of another type raises "Invalid data type
//     for 'X'". A write without an open key, on a read-only key, or on a key
//     that was deleted meanwhile raises "Failed to set data for 'X'".
//   - GetValueNames lists the values in the order they were made, GetKeyNames
//     the sub-keys sorted without case. DeleteKey removes the key with its
//     sub-keys.
//   - Every change is on disk when the call returns: the file is rewritten
//     into a temporary file and renamed over the old one under a lock file, so
//     two programs can share it and a crash loses nothing already written. A
//     damaged file (anything but the store's own shape, even valid JSON, or
//     a file whose real location lies outside the root) reads as empty and
//     refuses writes with ERegistryException; it stays as it was.
//   - Access rights are kept as given; KEY_SET_VALUE and KEY_CREATE_SUB_KEY
//     (both part of KEY_ALL_ACCESS and KEY_WRITE) matter: without the first
//     every value write fails, without the second no key is made. The 32/64-bit
//     view flags have no effect.

#include <QByteArray>
#include <QVariant>
#include <QString>

#include <cstdint>

#include "platform/core/Classes.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"

OSTRAK_EXCEPTION(ERegistryException, Exception);

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;

inline constexpr unsigned KEY_QUERY_VALUE = 0x0001;
inline constexpr unsigned KEY_SET_VALUE = 0x0002;
inline constexpr unsigned KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr unsigned KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr unsigned KEY_WOW64_64KEY = 0x0100;
inline constexpr unsigned KEY_WOW64_32KEY = 0x0200;
inline constexpr unsigned KEY_READ = 0x20019;
inline constexpr unsigned KEY_WRITE = 0x20006;
inline constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };
inline constexpr TRegDataType rdUnknown = TRegDataType::rdUnknown;
inline constexpr TRegDataType rdString = TRegDataType::rdString;
inline constexpr TRegDataType rdExpandString = TRegDataType::rdExpandString;
inline constexpr TRegDataType rdInteger = TRegDataType::rdInteger;
inline constexpr TRegDataType rdBinary = TRegDataType::rdBinary;

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;  // bytes as the platform counts them (UTF-16 with terminator for texts)
};

class TRegistry {
public:
    TRegistry();
    explicit TRegistry(unsigned access);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry();

    HKEY RootKey() const { return m_rootKey; }
    // Closes the open key.
    void SetRootKey(HKEY rootKey);
    unsigned Access() const { return m_access; }
    void SetAccess(unsigned access) { m_access = access; }
    // Path of the open key without a leading "\" ("" for the root itself).
    QString CurrentPath() const { return m_currentPath; }
    bool KeyIsOpen() const { return m_open; }

    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    bool CreateKey(const QString& key);
    void CloseKey();
    bool DeleteKey(const QString& key);
    bool KeyExists(const QString& key);
    bool HasSubKeys();
    void GetKeyNames(TStrings& strings);
    void GetValueNames(TStrings& strings);

    bool ValueExists(const QString& name);
    bool DeleteValue(const QString& name);
    void RenameValue(const QString& oldName, const QString& newName);
    TRegDataType GetDataType(const QString& name);
    // -1 when the value does not exist.
    int GetDataSize(const QString& name);
    bool GetDataInfo(const QString& name, TRegDataInfo& info);

    QString ReadString(const QString& name);
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    int ReadInteger(const QString& name);
    void WriteInteger(const QString& name, int value);
    bool ReadBool(const QString& name);
    void WriteBool(const QString& name, bool value);
    // Floats and date-times are kept as 8 binary bytes, as the platform does.
    double ReadFloat(const QString& name);
    void WriteFloat(const QString& name, double value);
    TDateTime ReadDateTime(const QString& name) { return ReadFloat(name); }
    void WriteDateTime(const QString& name, TDateTime value) { WriteFloat(name, value); }
    TDateTime ReadDate(const QString& name) { return ReadFloat(name); }
    void WriteDate(const QString& name, TDateTime value) { WriteFloat(name, value); }
    QByteArray ReadBinaryData(const QString& name);
    void WriteBinaryData(const QString& name, const QByteArray& data);

    // The file behind RootKey (empty for the roots that are not stored).
    QString StoreFileName() const;

private:
    QStringList ResolvePath(const QString& key) const;
    bool Open(const QString& key, bool canCreate, bool readOnly);
    void PutValue(const QString& name, TRegDataType type, const QVariant& data);

    HKEY m_rootKey = HKEY_CURRENT_USER;
    unsigned m_access = KEY_ALL_ACCESS;
    bool m_open = false;
    bool m_readOnly = false;
    QStringList m_currentElements;
    QString m_currentPath;
};
