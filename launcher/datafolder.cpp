#include "launcher.h"

#include <vector>
#include <wctype.h>

namespace {

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Length of the volume at the start of `path` (separators already '\'):
// "C:", or "\\server\share" for a UNC path; 0 when there is none.
size_t volumeLength(const std::wstring& path)
{
    if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0]))
        return 2;
    if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\') {
        size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos)
            return path.size();
        size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path.size() : share;
    }
    return 0;
}

}  // namespace

std::wstring normalisePath(const std::wstring& path)
{
    std::wstring p = path;
    for (wchar_t& c : p) {
        if (isSeparator(c))
            c = L'\\';
    }
    size_t volume = volumeLength(p);
    bool rooted = volume < p.size() && p[volume] == L'\\';

    std::vector<std::wstring> parts;
    size_t i = volume;
    while (i < p.size()) {
        size_t end = p.find(L'\\', i);
        if (end == std::wstring::npos)
            end = p.size();
        std::wstring part = p.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == L".")
            continue;
        if (part == L"..") {
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(part);  // a relative path may climb; a rooted one stops at its root
            continue;
        }
        parts.push_back(part);
    }

    std::wstring result = p.substr(0, volume);
    if (rooted)
        result += L'\\';
    for (size_t k = 0; k < parts.size(); k++) {
        if (k > 0)
            result += L'\\';
        result += parts[k];
    }
    if (result.empty())
        result = L".";
    return result;
}

bool dataFolder(std::wstring* folder)
{
    DWORD length = GetEnvironmentVariableW(L"LocalAppData", nullptr, 0);
    if (length <= 1)  // unset, or only the terminator of an empty value
        return false;
    std::wstring base(length, L'\0');
    length = GetEnvironmentVariableW(L"LocalAppData", &base[0], length);
    if (length == 0 || length >= base.size())
        return false;
    base.resize(length);
    *folder = normalisePath(base + L"\\kelmix\\Vestral\\WebView");
    return true;
}
