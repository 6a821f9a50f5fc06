// Stand-in for bcdedit.exe, which Wine does not have. The store is a text
// file, one element per line: "<identifier> <element> <value>", with the boot
// manager's display order under the identifier {bootmgr}. It knows the calls
// that the installer script makes, answers as the real program does, and
// logs every call. Beside the store, "bcdedit.language" holding "german" or
// "chinese" makes /create answer in that language (English otherwise), and
// "bcdedit.fail" holding command names without their slash (export, import,
// create, set, delete, displayorder, timeout, enum) makes every call of those
// commands fail without changing anything; a failing enum fails as a store
// that cannot be opened does, for every entry alike.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin.h"

namespace {

struct Element {
    std::wstring id, name, value;
};

std::wstring StorePath() { return standin::StateDir() + L"\\bcdedit.store"; }
std::wstring LanguagePath() { return standin::StateDir() + L"\\bcdedit.language"; }
std::wstring FailPath() { return standin::StateDir() + L"\\bcdedit.fail"; }

bool ReadFile(const std::wstring& path, std::string& out)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

bool WriteFile(const std::wstring& path, const std::string& text)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

std::wstring Wide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::vector<Element> Parse(const std::string& text)
{
    std::vector<Element> store;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            continue;
        store.push_back({Wide(line.substr(0, first)), Wide(line.substr(first + 1, second - first - 1)),
                         Wide(line.substr(second + 1))});
    }
    return store;
}

std::string Format(const std::vector<Element>& store)
{
    std::string text;
    for (const Element& e : store)
        text += standin::Utf8(e.id) + " " + standin::Utf8(e.name) + " " + standin::Utf8(e.value) + "\n";
    return text;
}

std::vector<Element> LoadStore()
{
    std::string text;
    ReadFile(StorePath(), text);
    return Parse(text);
}

bool Exists(const std::vector<Element>& store, const std::wstring& id)
{
    for (const Element& e : store)
        if (standin::SameText(e.id, id))
            return true;
    return false;
}

void Set(std::vector<Element>& store, const std::wstring& id, const std::wstring& name, const std::wstring& value)
{
    for (Element& e : store)
        if (standin::SameText(e.id, id) && standin::SameText(e.name, name)) {
            e.value = value;
            return;
        }
    store.push_back({id, name, value});
}

std::wstring NewIdentifier()
{
    GUID guid;
    CoCreateGuid(&guid);
    wchar_t text[64];
    swprintf(text, 64, L"{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", static_cast<unsigned long>(guid.Data1),
             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
             guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// The first word of a file, empty when there is none.
std::string Word(const std::wstring& path)
{
    std::string text;
    ReadFile(path, text);
    std::istringstream words(text);
    std::string word;
    words >> word;
    return word;
}

// Real bcdedit writes its messages in the console's code page.
void PrintOem(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// What /create prints for a new entry, in the system's language.
std::wstring CreatedMessage(const std::wstring& id)
{
    std::string language = Word(LanguagePath());
    if (language == "german")
        return L"Der Eintrag " + id + L" wurde erfolgreich erstellt.\n";
    if (language == "chinese")
        return L"\x5DF2\x6210\x529F\x521B\x5EFA\x8BE5\x9879 " + id + L"\x3002\n";  // 已成功创建该项 {…}。
    return L"The entry " + id + L" was successfully created.\n";
}

// Every reference to an entry leaves with it: list elements lose the
// identifier, elements naming only it go.
void Remove(std::vector<Element>& store, const std::wstring& id)
{
    std::vector<Element> kept;
    for (Element e : store) {
        if (standin::SameText(e.id, id) || standin::SameText(e.value, id))
            continue;
        std::wstring list, item;
        std::wistringstream items(e.value);
        bool changed = false;
        while (std::getline(items, item, L','))
            if (standin::SameText(item, id))
                changed = true;
            else
                list += (list.empty() ? L"" : L",") + item;
        if (changed && list.empty())
            continue;
        if (changed)
            e.value = list;
        kept.push_back(e);
    }
    store = kept;
}

int Fail(const char* message)
{
    std::printf("%s\n", message);
    return 1;
}

int Done()
{
    std::printf("The operation completed successfully.\n");
    return 0;
}

// What a failing call prints, by command.
const char* FailureMessage(const std::string& command)
{
    if (command == "export")
        return "The export operation has failed.\nAccess is denied.";
    if (command == "import")
        return "The import operation has failed.\nAccess is denied.";
    if (command == "create")
        return "An error occurred while attempting to create the specified entry.\nAccess is denied.";
    if (command == "enum")
        return "The boot configuration data store could not be opened.\nAccess is denied.";
    if (command == "delete")
        return "An error occurred while attempting to delete the specified entry.\nAccess is denied.";
    return "An error occurred while attempting to set the specified entry.\nAccess is denied.";
}

const char kNoEntry[] =
    "An error occurred while attempting to reference the specified entry.\nThe system cannot find the file specified.";

int Run(const std::vector<std::wstring>& args)
{
    auto is = [&](size_t i, const wchar_t* word) { return i < args.size() && standin::SameText(args[i], word); };
    std::vector<Element> store = LoadStore();
    std::string words;
    ReadFile(FailPath(), words);
    std::istringstream failing(words);
    for (std::string command; failing >> command;)
        if (is(0, Wide("/" + command).c_str()))
            return Fail(FailureMessage(command));

    if (is(0, L"/export") && args.size() == 2) {
        std::string text;
        ReadFile(StorePath(), text);
        if (!WriteFile(args[1], text))
            return Fail("The export operation has failed.\nAccess is denied.");
        // The real export leaves the hive's transaction logs beside the file, hidden.
        for (const wchar_t* suffix : {L".LOG1", L".LOG2"}) {
            std::wstring log = args[1] + suffix;
            SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_NORMAL);
            WriteFile(log, "transaction log\n");
            SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        }
        return Done();
    }
    if (is(0, L"/import") && args.size() == 2) {
        std::string text;
        if (!ReadFile(args[1], text))
            return Fail("The import operation has failed.\nThe system cannot find the file specified.");
        WriteFile(StorePath(), text);
        return Done();
    }
    // /create [{id}] /d description /application bootsector: a new identifier
    // unless one is given, and never one that the store already holds.
    size_t named = args.size() == 6 ? 1 : 0;
    if (is(0, L"/create") && args.size() == 5 + named && is(1 + named, L"/d") && is(3 + named, L"/application") &&
        is(4 + named, L"bootsector")) {
        std::wstring id = named ? args[1] : NewIdentifier();
        if (Exists(store, id))
            return Fail("An error occurred while attempting to create the specified entry.\n"
                        "The specified entry already exists.");
        store.push_back({id, L"description", args[2 + named]});
        store.push_back({id, L"application", L"bootsector"});
        WriteFile(StorePath(), Format(store));
        PrintOem(CreatedMessage(id));
        return 0;
    }
    if (is(0, L"/delete") && args.size() == 2) {
        if (!Exists(store, args[1]))
            return Fail(kNoEntry);
        Remove(store, args[1]);
        WriteFile(StorePath(), Format(store));
        return Done();
    }
    if (is(0, L"/set") && args.size() == 4) {
        if (!Exists(store, args[1]))
            return Fail(kNoEntry);
        Set(store, args[1], args[2], args[3]);
        WriteFile(StorePath(), Format(store));
        return Done();
    }
    if (is(0, L"/displayorder") && args.size() == 3 && is(2, L"/addlast")) {
        if (!Exists(store, args[1]))
            return Fail(kNoEntry);
        std::wstring order;
        for (const Element& e : store)
            if (standin::SameText(e.id, L"{bootmgr}") && standin::SameText(e.name, L"displayorder"))
                order = e.value;
        order += (order.empty() ? L"" : L",") + args[1];
        Set(store, L"{bootmgr}", L"displayorder", order);
        WriteFile(StorePath(), Format(store));
        return Done();
    }
    if (is(0, L"/timeout") && args.size() == 2) {
        Set(store, L"{bootmgr}", L"timeout", args[1]);
        WriteFile(StorePath(), Format(store));
        return Done();
    }
    if (is(0, L"/enum") && args.size() == 2) {  // one entry, as "Windows Boot Loader" lists it
        if (!Exists(store, args[1]))
            return Fail(kNoEntry);
        std::printf("Windows Boot Loader\n-------------------\nidentifier              %s\n",
                    standin::Utf8(args[1]).c_str());
        for (const Element& e : store)
            if (standin::SameText(e.id, args[1]))
                std::printf("%-24s%s\n", standin::Utf8(e.name).c_str(), standin::Utf8(e.value).c_str());
        return 0;
    }
    return Fail("The parameter is incorrect.");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    standin::LogCall();
    return Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
