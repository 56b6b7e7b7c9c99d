// The registry: the one key HKEY_CURRENT_USER\Software\Larkspur\PelicanCourier is the
// INI file $XDG_CONFIG_HOME/Larkspur/PelicanCourier.conf (QSettings IniFormat,
// organisation "Larkspur", application "PelicanCourier"); its values are keys of
// [General]. The file's path is worked out on every call, so the environment in force
// at the call decides, and every write is synced before the call returns.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/internal_faults.h"
#include "platform/internal_text.h"
#include "platform/winbase.h"
#include "platform/winreg.h"

namespace {

// The handle of the one key; RegCloseKey has nothing to release.
int settingsKeyToken;
const HKEY settingsKey = reinterpret_cast<HKEY>(&settingsKeyToken);

// The file is read and written from several threads (the user-interface thread, the
// peer book's keeper): one call at a time, so that no read meets a write half done in
// this process and the system calls under QSettings (the time zone's set-up among them)
// never run side by side.
std::mutex& fileLock = *new std::mutex;

QString SettingsFilePath() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Larkspur/PelicanCourier.conf");
}

bool IsSettingsKey(HKEY parent, LPCWSTR subKey) {
    std::wstring path = subKey != nullptr ? subKey : L"";
    if (parent == settingsKey) return path.empty();
    if (parent != HKEY_CURRENT_USER) return false;
    // Key names compare without regard to case, as the handheld's do.
    return QString::fromStdWString(path).compare(QStringLiteral("Software\\Larkspur\\PelicanCourier"),
                                                 Qt::CaseInsensitive) == 0;
}

LONG InjectedRegistryFault() {
    int fault = platform_internal::InjectedFault(platform_testing::CALL_REGISTRY);
    return fault != 0 ? static_cast<LONG>(platform_internal::SystemErrorOf(fault)) : ERROR_SUCCESS;
}

QString ValueName(LPCWSTR name) { return QString::fromStdWString(name != nullptr ? name : L""); }

// A text that is valid Unicode is stored as text, so the file stays readable; one that
// holds escaped bytes of a name that is not UTF-8 (U+DC80..U+DCFF) is stored as its
// bytes, so it comes back unchanged.
QVariant StoredFormOf(const std::wstring& text) {
    bool escaped = false;
    for (wchar_t c : text) escaped = escaped || (c >= 0xDC80 && c <= 0xDCFF);
    if (!escaped) return QString::fromStdWString(text);
    return QByteArray::fromStdString(platform_internal::Utf8Of(text.c_str()));
}

std::wstring TextOf(const QVariant& value) {
    if (value.typeId() != QMetaType::QByteArray) return value.toString().toStdWString();
    QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty()) return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.constData(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.constData(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

}  // namespace

LONG RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD, DWORD, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    if (LONG fault = InjectedRegistryFault()) return fault;
    if (!IsSettingsKey(parent, subKey) || !QFileInfo::exists(SettingsFilePath())) return ERROR_FILE_NOT_FOUND;
    *result = settingsKey;
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD, LPWSTR, DWORD, DWORD, void*, HKEY* result,
                     DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    if (LONG fault = InjectedRegistryFault()) return fault;
    // Only the program's own key can be made; everything else is not there to hold it.
    if (!IsSettingsKey(parent, subKey)) return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> held(fileLock);
    QString path = SettingsFilePath();
    bool existed = QFileInfo::exists(path);
    if (!existed) {
        // The key exists from now on, values or not, as it would in a registry.
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly))
            return ERROR_ACCESS_DENIED;
    }
    if (disposition != nullptr) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = settingsKey;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (key != settingsKey) return ERROR_INVALID_PARAMETER;
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    if (LONG fault = InjectedRegistryFault()) return fault;
    std::lock_guard<std::mutex> held(fileLock);
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    QVariant value = settings.value(ValueName(name));
    if (!value.isValid()) return ERROR_FILE_NOT_FOUND;
    std::wstring text = TextOf(value);
    DWORD needed = static_cast<DWORD>(text.size()) * 2 + 2;
    if (type != nullptr) *type = REG_SZ;
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return ERROR_SUCCESS;
    }
    DWORD room = *size;
    *size = needed;
    if (needed > room) return ERROR_MORE_DATA;
    std::memcpy(data, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (key != settingsKey || type != REG_SZ || (data == nullptr && size != 0)) return ERROR_INVALID_PARAMETER;
    if (LONG fault = InjectedRegistryFault()) return fault;
    // size counts two bytes a character; the text ends at its first terminator within it.
    std::wstring text;
    for (DWORD i = 0; i < size / 2; ++i) {
        WCHAR c;
        std::memcpy(&c, data + i * sizeof(WCHAR), sizeof c);
        if (c == L'\0') break;
        text.push_back(c);
    }
    std::lock_guard<std::mutex> held(fileLock);
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.setValue(ValueName(name), StoredFormOf(text));
    settings.sync();
    return settings.status() == QSettings::NoError ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY key) { return key == settingsKey ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER; }
