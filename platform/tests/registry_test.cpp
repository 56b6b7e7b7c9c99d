// The registry over the settings file: each test has its own XDG_CONFIG_HOME.
#include <stdlib.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/testing.h"
#include "platform/winreg.h"

namespace {

namespace fs = std::filesystem;

// Exercises key creation, string values, size counting and error codes of the registry calls
// against a real settings file. The fixture points XDG_CONFIG_HOME at a fresh directory before a
// test makes its first call, so every test starts without the key. Most tests then create the key,
// write through Set and read back through Query, which exposes both the reported size and what was
// left in the buffer. The environment variable and the fault hook belong to the process, so these
// tests can't share it in parallel.
const WCHAR keyPath[] = L"Software\\Larkspur\\PelicanCourier";

class Registry : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/pelican_registry_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }
    void TearDown() override {
        // Cleared here too, because a failed ASSERT leaves a test before its own reset and the
        // hook would then fail the next test.
        platform_testing::SetFaultHook(nullptr);
        fs::remove_all(root);
    }
    std::string SettingsFile() const { return root + "/Larkspur/PelicanCourier.conf"; }

    // Expects success, so call it before a fault hook is set. The caller closes the key it gets.
    static HKEY CreateKey(DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        DWORD ignored;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                  &key, disposition != nullptr ? disposition : &ignored),
                  ERROR_SUCCESS);
        return key;
    }
    // Writes text with the size the program gives: two bytes a character plus two.
    static LONG Set(HKEY key, const WCHAR* name, const std::wstring& text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() * 2 + 2));
    }
    // Room is in counted bytes, two a character. The buffer starts full of '#' so that a caller
    // can tell untouched characters from copied ones, and size returns what the call reported,
    // also on failure.
    static LONG Query(HKEY key, const WCHAR* name, DWORD room, std::wstring& text, DWORD& size) {
        // One element more than the room counts, kept for the terminator set below: room 17 gives
        // 17 / 2 + 1 = 9 elements, so an untouched buffer reads as eight '#'.
        std::vector<WCHAR> buffer(room / 2 + 1, L'#');
        size = room;
        DWORD type = 0;
        LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (result == ERROR_SUCCESS) {
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        }
        buffer.back() = L'\0';
        text.assign(buffer.data());
        return result;
    }

    std::string root;
};

TEST_F(Registry, KeyExistsOnceCreated) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    key = CreateKey(&disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Creating the key is enough to make the file; no value has been set yet.
    EXPECT_TRUE(fs::exists(SettingsFile()));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    CreateKey(&disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    // No other key is there.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Other", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The path alone doesn't find the key: under another root the same path is missing.
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(uintptr_t(0x80000002)), keyPath, 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ValuesAreStoredInTheSettingsFile) {
    HKEY key = CreateKey();
    ASSERT_EQ(Set(key, L"Directory", L"/media/card/Fotos \u00e9t\u00e9/"), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, L"IP", L"192.168.1.20"), ERROR_SUCCESS);
    // A second write under the same name replaces the first.
    ASSERT_EQ(Set(key, L"IP", L"192.168.1.21"), ERROR_SUCCESS);
    RegCloseKey(key);

    // Another reader of the file sees the values at once, in [General].
    QSettings other(QString::fromStdString(SettingsFile()), QSettings::IniFormat);
    EXPECT_EQ(other.value("Directory").toString(), QString::fromUtf8("/media/card/Fotos \u00e9t\u00e9/"));
    EXPECT_EQ(other.value("IP").toString(), QStringLiteral("192.168.1.21"));
    std::ifstream file(SettingsFile());
    std::string contents((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(contents.find("[General]"), std::string::npos) << contents;
    EXPECT_NE(contents.find("IP=192.168.1.21"), std::string::npos) << contents;

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    std::wstring text;
    DWORD size = 0;
    EXPECT_EQ(Query(key, L"IP", 60, text, size), ERROR_SUCCESS);
    EXPECT_EQ(text, L"192.168.1.21");
    // Twelve characters and the terminator: 12 * 2 + 2 = 26, not the 60 offered.
    EXPECT_EQ(size, 26u);
    EXPECT_EQ(Query(key, L"LastFile", 520, text, size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, SizesAreCountedTwoBytesACharacter) {
    HKEY key = CreateKey();
    ASSERT_EQ(Set(key, L"IP", L"10.0.0.1"), ERROR_SUCCESS);  // 8 characters: 18 bytes
    std::wstring text;
    DWORD size = 0;
    EXPECT_EQ(Query(key, L"IP", 18, text, size), ERROR_SUCCESS) << "exactly enough room";
    EXPECT_EQ(text, L"10.0.0.1");
    EXPECT_EQ(Query(key, L"IP", 17, text, size), ERROR_MORE_DATA) << "one byte short";
    EXPECT_EQ(size, 18u);
    EXPECT_EQ(text, std::wstring(8, L'#')) << "nothing is copied";
    // Zero room with a buffer is an error, whereas a null buffer, as below, asks for the size and
    // succeeds.
    EXPECT_EQ(Query(key, L"IP", 0, text, size), ERROR_MORE_DATA);

    DWORD needed = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"IP", nullptr, nullptr, nullptr, &needed), ERROR_SUCCESS);
    EXPECT_EQ(needed, 18u);

    // A size beyond the text stores the text up to its terminator; a smaller one cuts it.
    WCHAR padded[40] = L"192.168.0.9";
    // 64 counted bytes cover 32 of the 40 elements, but the text ends after 11, so the size read
    // back is 11 * 2 + 2 = 24.
    ASSERT_EQ(RegSetValueExW(key, L"IP", 0, REG_SZ, reinterpret_cast<const BYTE*>(padded), 64), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, L"IP", 64, text, size), ERROR_SUCCESS);
    EXPECT_EQ(text, L"192.168.0.9");
    EXPECT_EQ(size, 24u);
    // Six counted bytes are three characters with no terminator among them. Query's '#' filling
    // shows that the read adds one: without it the text would run on past "192".
    ASSERT_EQ(RegSetValueExW(key, L"IP", 0, REG_SZ, reinterpret_cast<const BYTE*>(padded), 6), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, L"IP", 64, text, size), ERROR_SUCCESS);
    EXPECT_EQ(text, L"192");
    EXPECT_EQ(RegSetValueExW(key, L"IP", 0, 4, reinterpret_cast<const BYTE*>(padded), 6), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(Registry, PathsThatAreNotUtf8SurviveTheFile) {
    HKEY key = CreateKey();
    // 0xDCE9 is 0xDC00 plus the byte, a lone surrogate that plain UTF-8 can't carry, so the value
    // must be stored in a way that keeps it.
    const std::wstring path = std::wstring(L"/media/caf") + wchar_t(0xDCE9) + L"/";  // byte 0xE9 of a Latin-1 name
    ASSERT_EQ(Set(key, L"Directory", path), ERROR_SUCCESS);
    std::wstring text;
    DWORD size = 0;
    EXPECT_EQ(Query(key, L"Directory", 520, text, size), ERROR_SUCCESS);
    EXPECT_EQ(text, path);
    RegCloseKey(key);
}

TEST_F(Registry, FaultHookFailsRegistryCalls) {
    HKEY key = CreateKey();
    // Set after the key is made, so that only the write and the open below fail; EACCES comes back
    // as ERROR_ACCESS_DENIED.
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_REGISTRY ? EACCES : 0; });
    EXPECT_EQ(Set(key, L"IP", L"1.2.3.4"), ERROR_ACCESS_DENIED);
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &other), ERROR_ACCESS_DENIED);
    platform_testing::SetFaultHook(nullptr);
    std::wstring text;
    DWORD size = 0;
    // With the hook gone the value is still missing: the failed write stored nothing.
    EXPECT_EQ(Query(key, L"IP", 100, text, size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

}  // namespace
