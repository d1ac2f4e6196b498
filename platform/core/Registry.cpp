/*
 * Keeps a registry-like tree of keys and typed values in a JSON file under the program's home
 * folder. TRegistry holds no part of that tree between calls, only a root, an access mask and the
 * path of the open key. A read loads the file through ReadTree, follows the path with Walk and
 * copies the result out. A change passes a callback to ModifyTree, which takes the lock, loads,
 * applies it and replaces the file. A key must be opened before its values are used, and it may
 * vanish in between if another program deletes it, so methods look it up again.
 */
#include "platform/core/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/core/WinPaths.h"

namespace {

// One named value. Only the field that fits type carries data: text for both string types, number
// for integers, bytes for the rest; PutValue resets the other fields.
struct RegValue {
    QString name;
    TRegDataType type = rdString;
    QString text;
    qint32 number = 0;
    QByteArray bytes;

    // Size as the registry counts it, not as the JSON stores it. Strings count as UTF-16 with the
    // closing zero, so "abc" gives (3 + 1) * 2 = 8 and an empty string gives 2.
    int DataSize() const
    {
        switch (type) {
            case rdString:
            case rdExpandString:
                return int(text.size() + 1) * 2;
            case rdInteger:
                return 4;
            default:
                return int(bytes.size());
        }
    }
};

// A node that owns its values and subkeys by value, so erasing a key drops its whole subtree.
// Pointers returned by SubKey and Value point into the vectors and become invalid when those grow
// or shrink.
struct RegKey {
    QString name;
    std::vector<RegValue> values;
    std::vector<RegKey> keys;

    // The one rule for comparing names, of keys and values alike: case is ignored, while the
    // stored spelling is kept.
    static bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

    RegKey* SubKey(const QString& keyName)
    {
        for (RegKey& k : keys) {
            if (Same(k.name, keyName))
                return &k;
        }
        return nullptr;
    }

    RegValue* Value(const QString& valueName)
    {
        for (RegValue& v : values) {
            if (Same(v.name, valueName))
                return &v;
        }
        return nullptr;
    }
};

const char* TypeName(TRegDataType type)
{
    switch (type) {
        case rdString:
            return "string";
        case rdExpandString:
            return "expandstring";
        case rdInteger:
            return "integer";
        case rdBinary:
            return "binary";
        default:
            return "unknown";
    }
}

// Searches through TypeName, so both directions share one set of names. The match is exact,
// including case, and any other text, "unknown" included, gives rdUnknown.
TRegDataType TypeFromName(const QString& name)
{
    for (TRegDataType t : {rdString, rdExpandString, rdInteger, rdBinary}) {
        if (name == QLatin1String(TypeName(t)))
            return t;
    }
    return rdUnknown;
}

// Writes the key and everything below it recursively. Values and subkeys go into arrays instead of
// members named after them, because a QJsonObject sorts its members and would lose the stored
// order.
QJsonObject ToJson(const RegKey& key)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), key.name);
    QJsonArray values;
    for (const RegValue& v : key.values) {
        QJsonObject value;
        value.insert(QStringLiteral("name"), v.name);
        value.insert(QStringLiteral("type"), QLatin1String(TypeName(v.type)));
        switch (v.type) {
            case rdString:
            case rdExpandString:
                value.insert(QStringLiteral("data"), v.text);
                break;
            case rdInteger:
                value.insert(QStringLiteral("data"), v.number);
                break;
            default:
                // JSON has no byte type, so bytes travel as Base64, which ValueFromJson decodes
                // again.
                value.insert(QStringLiteral("data"), QString::fromLatin1(v.bytes.toBase64()));
                break;
        }
        values.append(value);
    }
    object.insert(QStringLiteral("values"), values);
    QJsonArray keys;
    for (const RegKey& k : key.keys)
        keys.append(ToJson(k));
    object.insert(QStringLiteral("keys"), keys);
    return object;
}

// True when the object has exactly the named members.
bool HasMembers(const QJsonObject& object, std::initializer_list<const char*> names)
{
    // The count rules out extra members; the loop below then only has to show that each expected
    // one is present.
    if (object.size() != qsizetype(names.size()))
        return false;
    for (const char* name : names) {
        if (!object.contains(QLatin1String(name)))
            return false;
    }
    return true;
}

// Fills v from one element of a "values" array. On false v may be half filled, and the caller must
// drop it.
bool ValueFromJson(const QJsonValue& item, RegValue& v)
{
    if (!item.isObject())
        return false;
    const QJsonObject value = item.toObject();
    if (!HasMembers(value, {"name", "type", "data"}) || !value.value(QStringLiteral("name")).isString() ||
        !value.value(QStringLiteral("type")).isString())
        return false;
    v.name = value.value(QStringLiteral("name")).toString();
    v.type = TypeFromName(value.value(QStringLiteral("type")).toString());
    const QJsonValue data = value.value(QStringLiteral("data"));
    switch (v.type) {
        case rdString:
        case rdExpandString:
            if (!data.isString())
                return false;
            v.text = data.toString();
            return true;
        case rdInteger: {
            if (!data.isDouble())
                return false;
            const double number = data.toDouble();
            // JSON numbers arrive as doubles, so a fraction has to be refused here: 1.5 converts
            // to 1, which differs from 1.5, and the value is rejected instead of being cut off
            // silently.
            if (number != double(qint32(number)) || number < -2147483648.0 || number > 2147483647.0)
                return false;
            v.number = qint32(number);
            return true;
        }
        case rdBinary: {
            if (!data.isString())
                return false;
            // The strict option makes a stray character an error; the default decoding would skip
            // it and return altered bytes.
            auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return false;
            v.bytes = *decoded;
            return true;
        }
        // A type name that TypeFromName does not know ends here, and through FromJson it makes the
        // whole file count as damaged.
        default:
            return false;
    }
}

// Reads a key written by ToJson; false for anything else, so that a file of
// another shape counts as damaged instead of as an empty tree.
bool FromJson(const QJsonObject& object, RegKey& key)
{
    if (!HasMembers(object, {"name", "values", "keys"}) || !object.value(QStringLiteral("name")).isString() ||
        !object.value(QStringLiteral("values")).isArray() || !object.value(QStringLiteral("keys")).isArray())
        return false;
    key.name = object.value(QStringLiteral("name")).toString();
    for (const QJsonValue& item : object.value(QStringLiteral("values")).toArray()) {
        RegValue v;
        // Two values whose names differ only in case are refused, since a lookup would only ever
        // reach the first. An empty value name is allowed.
        if (!ValueFromJson(item, v) || key.Value(v.name))
            return false;
        key.values.push_back(std::move(v));
    }
    for (const QJsonValue& item : object.value(QStringLiteral("keys")).toArray()) {
        RegKey sub;
        if (!item.isObject() || !FromJson(item.toObject(), sub))
            return false;
        // Paths are split at backslashes and empty parts are dropped, so a subkey with such a name
        // could not be reached by any path. The check is made by the parent, which leaves the root
        // free to have an empty name.
        if (sub.name.isEmpty() || sub.name.contains(QLatin1Char('\\')) || key.SubKey(sub.name))
            return false;
        key.keys.push_back(std::move(sub));
    }
    return true;
}

// Only HKEY_CURRENT_USER has a file. For other roots the empty result makes LoadTree give an empty
// tree and ModifyTree return false without writing.
QString StoreFile(HKEY root)
{
    if (root != HKEY_CURRENT_USER)
        return QString();
    return OstrakHome() + QStringLiteral("/registry/HKEY_CURRENT_USER.json");
}

// False when the file exists but cannot be read back as a registry.
bool LoadTree(const QString& file, RegKey& tree)
{
    // Clearing first means that both "no store" and "no file yet" leave an empty tree and count as
    // success.
    tree = RegKey();
    if (file.isEmpty())
        return true;
    // A store reached through a link out of the root is not ours to read.
    if (!IsUnderRoot(file))
        return false;
    if (!QFileInfo::exists(file))
        return true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    return FromJson(document.object(), tree);
}

// The reading side's view: a file that cannot be loaded looks like an empty registry, whereas
// ModifyTree raises for the same file so that it is not overwritten.
RegKey ReadTree(HKEY root)
{
    RegKey tree;
    // FromJson may have filled part of the tree before it failed, so the remains are thrown away.
    if (!LoadTree(StoreFile(root), tree))
        tree = RegKey();
    return tree;
}

// Loads, changes and saves the tree of root under the store's lock. change
// returns whether it changed anything; its result is returned.
bool ModifyTree(HKEY root, const std::function<bool(RegKey&)>& change)
{
    const QString file = StoreFile(root);
    if (file.isEmpty())
        return false;
    if (!IsUnderRoot(file))
        throw ERegistryException(QStringLiteral("The registry file %1 lies outside %2; nothing was written")
                                     .arg(file, OstrakHome()));
    // The folder has to exist before the lock is taken, because the lock file is created in it.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw ERegistryException(QStringLiteral("Unable to create the registry folder of %1").arg(file));
    // The lock is held until this function returns or throws. It must cover the load as well as
    // the save; otherwise two programs could start from the same tree and the later save would
    // lose the earlier change.
    QLockFile lock(file + QStringLiteral(".lock"));
    // Times are in milliseconds: a lock older than 30 seconds may be taken over as left behind,
    // and a caller waits at most 10 seconds before the exception.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000))
        throw ERegistryException(
            QStringLiteral("The registry file %1 is locked by another program").arg(file));
    RegKey tree;
    if (!LoadTree(file, tree))
        throw ERegistryException(
            QStringLiteral("The registry file %1 is damaged; nothing was written").arg(file));
    // With nothing changed the file is not rewritten.
    if (!change(tree))
        return false;
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves the old registry intact and a reader, which takes no lock, does not meet a
    // half-written one.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(ToJson(tree)).toJson(QJsonDocument::Indented)) < 0 || !out.commit())
        throw ERegistryException(QStringLiteral("Unable to write the registry file %1").arg(file));
    return true;
}

// Follows the path from root and returns the key reached, or null when an element is missing and
// create is false. With create, each missing element is added on the way down. An empty path
// returns root itself, so the root is found even in an empty tree.
RegKey* Walk(RegKey& root, const QStringList& elements, bool create)
{
    RegKey* key = &root;
    for (const QString& e : elements) {
        RegKey* next = key->SubKey(e);
        if (!next) {
            if (!create)
                return nullptr;
            key->keys.push_back(RegKey{e, {}, {}});
            // The pointer is taken after push_back, which may move the sibling keys. The parent
            // stays where it is, since it lives in another vector.
            next = &key->keys.back();
        }
        key = next;
    }
    return key;
}

[[noreturn]] void GetDataFailed(const QString& name)
{
    throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
}

[[noreturn]] void SetDataFailed(const QString& name)
{
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

[[noreturn]] void InvalidType(const QString& name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(unsigned access) : m_access(access) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY rootKey)
{
    if (rootKey == m_rootKey)
        return;
    // The open path belongs to the old root. Setting the same root again returns earlier and keeps
    // the open key.
    CloseKey();
    m_rootKey = rootKey;
}

QString TRegistry::StoreFileName() const
{
    return StoreFile(m_rootKey);
}

// Turns a key name into path elements from the root. With "Software\App" open, "View" gives
// Software, App, View, while "\View" gives just View. With no key open, both forms start at the
// root. An empty name gives the open key, or the root if none is open.
QStringList TRegistry::ResolvePath(const QString& key) const
{
    QStringList elements;
    if (m_open && !key.startsWith(QLatin1Char('\\')))
        elements = m_currentElements;
    for (const QString& e : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        elements.append(e);
    return elements;
}

// Shared by both opening methods. If the key is not found, the result is false and the key opened
// before stays open.
bool TRegistry::Open(const QString& key, bool canCreate, bool readOnly)
{
    const QStringList elements = ResolvePath(key);
    // Without the right to create subkeys the creation is skipped without an error, and the call
    // can still succeed if the key already exists.
    if (canCreate && !readOnly && (m_access & KEY_CREATE_SUB_KEY) && !elements.isEmpty()) {
        ModifyTree(m_rootKey, [&](RegKey& tree) {
            // Existence is checked before creating so that opening an existing key does not
            // rewrite the file.
            const bool existed = Walk(tree, elements, false) != nullptr;
            Walk(tree, elements, true);
            return !existed;
        });
    }
    // The tree changed above existed only inside ModifyTree, so the key is looked up in a fresh
    // load, which also serves the calls that create nothing.
    RegKey tree = ReadTree(m_rootKey);
    const bool found = Walk(tree, elements, false) != nullptr;
    if (!found)
        return false;
    // The old key is closed only now, because a relative name was resolved against it and a
    // failure must leave it open.
    CloseKey();
    m_open = true;
    m_readOnly = readOnly;
    m_currentElements = elements;
    m_currentPath = elements.join(QLatin1Char('\\'));
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    return Open(key, canCreate, false);
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    return Open(key, false, true);
}

// Creates the key and any missing parents without opening it. True also when the key was there
// already; that is why the result comes from a new lookup and not from ModifyTree, which returns
// false when nothing changed.
bool TRegistry::CreateKey(const QString& key)
{
    const QStringList elements = ResolvePath(key);
    if (elements.isEmpty() || !(m_access & KEY_CREATE_SUB_KEY))
        return false;
    ModifyTree(m_rootKey, [&](RegKey& tree) {
        const bool existed = Walk(tree, elements, false) != nullptr;
        Walk(tree, elements, true);
        return !existed;
    });
    RegKey tree = ReadTree(m_rootKey);
    return Walk(tree, elements, false) != nullptr;
}

// Only forgets the path. There is nothing to flush, as each change was written when it was made,
// and a second call does no harm.
void TRegistry::CloseKey()
{
    m_open = false;
    m_readOnly = false;
    m_currentElements.clear();
    m_currentPath.clear();
}

// Removes a key with everything below it. For "A\B\C" the parent A\B is looked up and C erased
// from its list. The root has no parent and is refused; a missing key gives false.
bool TRegistry::DeleteKey(const QString& key)
{
    const QStringList elements = ResolvePath(key);
    if (elements.isEmpty())
        return false;
    return ModifyTree(m_rootKey, [&](RegKey& tree) {
        RegKey* parent = Walk(tree, elements.mid(0, elements.size() - 1), false);
        if (!parent)
            return false;
        auto& keys = parent->keys;
        const auto it = std::find_if(keys.begin(), keys.end(),
                                     [&](const RegKey& k) { return RegKey::Same(k.name, elements.last()); });
        if (it == keys.end())
            return false;
        keys.erase(it);
        return true;
    });
}

// Needs no open key and does not change which one is open. A path that resolves to the root is
// true for every root key.
bool TRegistry::KeyExists(const QString& key)
{
    RegKey tree = ReadTree(m_rootKey);
    return Walk(tree, ResolvePath(key), false) != nullptr;
}

bool TRegistry::HasSubKeys()
{
    if (!m_open)
        return false;
    RegKey tree = ReadTree(m_rootKey);
    const RegKey* key = Walk(tree, m_currentElements, false);
    return key && !key->keys.empty();
}

void TRegistry::GetKeyNames(TStrings& strings)
{
    QStringList names;
    if (m_open) {
        RegKey tree = ReadTree(m_rootKey);
        if (const RegKey* key = Walk(tree, m_currentElements, false)) {
            for (const RegKey& k : key->keys)
                names.append(k.name);
        }
    }
    // Key names are handed out in alphabetical order without regard to case, unlike value names,
    // which keep their stored order. Exact comparison only decides between names equal but for
    // case.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    strings.Assign(names);
}

void TRegistry::GetValueNames(TStrings& strings)
{
    QStringList names;
    if (m_open) {
        RegKey tree = ReadTree(m_rootKey);
        if (const RegKey* key = Walk(tree, m_currentElements, false)) {
            for (const RegValue& v : key->values)
                names.append(v.name);
        }
    }
    strings.Assign(names);
}

// True for a value of any type, so a later typed read can still raise for the wrong type.
bool TRegistry::ValueExists(const QString& name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info);
}

// False covers a closed or read-only key, missing rights, a key deleted since it was opened and an
// absent value alike.
bool TRegistry::DeleteValue(const QString& name)
{
    if (!m_open || m_readOnly || !(m_access & KEY_SET_VALUE))
        return false;
    return ModifyTree(m_rootKey, [&](RegKey& tree) {
        RegKey* key = Walk(tree, m_currentElements, false);
        if (!key)
            return false;
        auto& values = key->values;
        const auto it = std::find_if(values.begin(), values.end(),
                                     [&](const RegValue& v) { return RegKey::Same(v.name, name); });
        if (it == values.end())
            return false;
        values.erase(it);
        return true;
    });
}

// Gives no sign of failure: nothing happens when the old name is missing or the new one is taken.
// Names compare without case, so "Path" to "PATH" counts as taken.
void TRegistry::RenameValue(const QString& oldName, const QString& newName)
{
    if (!m_open || m_readOnly || !(m_access & KEY_SET_VALUE))
        return;
    ModifyTree(m_rootKey, [&](RegKey& tree) {
        RegKey* key = Walk(tree, m_currentElements, false);
        if (!key || !key->Value(oldName) || key->Value(newName))
            return false;
        key->Value(oldName)->name = newName;
        return true;
    });
}

// Resets info first, so on false it holds the defaults and not the data of an earlier call.
bool TRegistry::GetDataInfo(const QString& name, TRegDataInfo& info)
{
    info = TRegDataInfo();
    if (!m_open)
        return false;
    RegKey tree = ReadTree(m_rootKey);
    RegKey* key = Walk(tree, m_currentElements, false);
    const RegValue* value = key ? key->Value(name) : nullptr;
    if (!value)
        return false;
    info.RegData = value->type;
    info.DataSize = value->DataSize();
    return true;
}

TRegDataType TRegistry::GetDataType(const QString& name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

// -1 marks a missing value, which keeps it apart from an empty binary value of size 0.
int TRegistry::GetDataSize(const QString& name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

// Unlike ReadInteger and ReadBinaryData, a closed key or missing value gives a null string here;
// only a value of another type raises. Expandable strings come back as stored, with no variables
// replaced.
QString TRegistry::ReadString(const QString& name)
{
    if (!m_open)
        return QString();
    RegKey tree = ReadTree(m_rootKey);
    RegKey* key = Walk(tree, m_currentElements, false);
    const RegValue* value = key ? key->Value(name) : nullptr;
    if (!value)
        return QString();
    if (value->type != rdString && value->type != rdExpandString)
        InvalidType(name);
    return value->text;
}

int TRegistry::ReadInteger(const QString& name)
{
    if (!m_open)
        GetDataFailed(name);
    RegKey tree = ReadTree(m_rootKey);
    RegKey* key = Walk(tree, m_currentElements, false);
    const RegValue* value = key ? key->Value(name) : nullptr;
    if (!value)
        GetDataFailed(name);
    if (value->type != rdInteger)
        InvalidType(name);
    return value->number;
}

// Any number other than 0 is true. A missing value or one that is not an integer raises through
// ReadInteger.
bool TRegistry::ReadBool(const QString& name)
{
    return ReadInteger(name) != 0;
}

QByteArray TRegistry::ReadBinaryData(const QString& name)
{
    if (!m_open)
        GetDataFailed(name);
    RegKey tree = ReadTree(m_rootKey);
    RegKey* key = Walk(tree, m_currentElements, false);
    const RegValue* value = key ? key->Value(name) : nullptr;
    if (!value)
        GetDataFailed(name);
    if (value->type != rdBinary && value->type != rdUnknown)
        InvalidType(name);
    return value->bytes;
}

// Floats have no type of their own: they are the raw bytes of a double in a binary value, as
// WriteFloat stores them. Binary data of any other length is refused as the wrong type.
double TRegistry::ReadFloat(const QString& name)
{
    const QByteArray bytes = ReadBinaryData(name);
    if (bytes.size() != sizeof(double))
        InvalidType(name);
    double value = 0;
    std::memcpy(&value, bytes.constData(), sizeof(double));
    return value;
}

// All the Write methods end here. A write that cannot be made raises an exception, where
// DeleteValue would return false and RenameValue do nothing.
void TRegistry::PutValue(const QString& name, TRegDataType type, const QVariant& data)
{
    // The store is checked up front because ModifyTree would only return false for a root without
    // a file, and that result is not looked at below.
    if (!m_open || m_readOnly || !(m_access & KEY_SET_VALUE) || StoreFile(m_rootKey).isEmpty())
        SetDataFailed(name);
    // Reports from inside the callback that the open key is gone. The key is not created again;
    // the write fails after the lock is released.
    bool keyFound = true;
    ModifyTree(m_rootKey, [&](RegKey& tree) {
        RegKey* key = Walk(tree, m_currentElements, false);
        if (!key) {
            keyFound = false;
            return false;
        }
        // An existing value is reused, so it keeps its place and spelling: writing "path" over
        // "Path" leaves the name "Path".
        RegValue* value = key->Value(name);
        if (!value) {
            key->values.push_back(RegValue{name, type, {}, 0, {}});
            value = &key->values.back();
        }
        // A write may change the type, so all data fields are cleared before the matching one is
        // set. An integer written over a string leaves no old text behind.
        value->type = type;
        value->text.clear();
        value->number = 0;
        value->bytes.clear();
        if (type == rdInteger)
            value->number = data.toInt();
        else if (type == rdBinary)
            value->bytes = data.toByteArray();
        else
            value->text = data.toString();
        return true;
    });
    if (!keyFound)
        SetDataFailed(name);
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    PutValue(name, rdString, value);
}

void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    PutValue(name, rdExpandString, value);
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    PutValue(name, rdInteger, value);
}

// Stored as the integer 1 or 0, so GetDataType reports rdInteger and ReadInteger can read it too.
void TRegistry::WriteBool(const QString& name, bool value)
{
    PutValue(name, rdInteger, value ? 1 : 0);
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data)
{
    PutValue(name, rdBinary, data);
}

// Copies the double's bytes in the machine's own byte order, for ReadFloat to copy back unchanged;
// no digits are lost to text conversion.
void TRegistry::WriteFloat(const QString& name, double value)
{
    QByteArray bytes(sizeof(double), '\0');
    std::memcpy(bytes.data(), &value, sizeof(double));
    PutValue(name, rdBinary, bytes);
}
