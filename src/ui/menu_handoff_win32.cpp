// SPDX-License-Identifier: GPL-3.0-or-later
// The copies of one menu choice meet through a named mutex (whose turn it is) and a hidden window
// per listening copy, found by its class name, that takes WM_COPYDATA: the command's letter, then
// each full name after a NUL. A top-level window that is never shown, not a message-only one:
// wine finds no message-only window by its class.
#include "ui/menu_handoff.h"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace qandor::ui {

namespace {

// "Local\": one rendezvous per logon session, as the windows found are those of this desktop.
constexpr wchar_t kTurnName[] = L"Local\\Qandor.MenuHandoff";
constexpr wchar_t kClassName[] = L"Qandor.MenuHandoff";
// Tells our message from any other WM_COPYDATA.
constexpr ULONG_PTR kMessageTag = 0x514E4452;
// A first window can take minutes to come up on a loaded machine (or in a fresh wine prefix);
// the copies behind it wait that long before opening windows of their own.
constexpr DWORD kTurnWait = 5 * 60 * 1000;
// A window in a modal loop still answers; one that is hung is passed over after this.
constexpr UINT kAnswerWait = 60 * 1000;

std::wstring encode(const MenuFiles& menu)
{
    std::wstring data(1, menu.direction == core::Direction::Encrypt ? L'E' : L'D');
    for (const std::filesystem::path& file : menu.files) {
        data.push_back(L'\0');
        data += file.native();
    }
    return data;
}

std::optional<MenuFiles> decode(std::wstring_view data)
{
    if (data.empty() || (data.front() != L'E' && data.front() != L'D')) {
        return std::nullopt;
    }
    MenuFiles menu;
    menu.direction = data.front() == L'E' ? core::Direction::Encrypt : core::Direction::Decrypt;
    data.remove_prefix(1);
    while (!data.empty()) {
        data.remove_prefix(1); // the NUL before each name
        const std::size_t end = data.find(L'\0');
        menu.files.emplace_back(std::wstring(data.substr(0, end)));
        data.remove_prefix(end == std::wstring_view::npos ? data.size() : end);
    }
    return menu;
}

} // namespace

struct MenuHandoff::State {
    HANDLE turn = nullptr;
    bool ownsTurn = false;
    HWND window = nullptr;
    MenuReceiver receiver;

    void releaseTurn()
    {
        if (ownsTurn) {
            ::ReleaseMutex(turn);
            ownsTurn = false;
        }
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) noexcept
    {
        if (message != WM_COPYDATA) {
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
        const auto* state =
            reinterpret_cast<const State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto* copied = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (state == nullptr || !state->receiver || copied == nullptr ||
            copied->dwData != kMessageTag || copied->cbData % sizeof(wchar_t) != 0) {
            return FALSE;
        }
        const std::optional<MenuFiles> menu =
            decode({static_cast<const wchar_t*>(copied->lpData), copied->cbData / sizeof(wchar_t)});
        return menu && state->receiver(*menu) ? TRUE : FALSE;
    }
};

MenuHandoff::MenuHandoff() : m_state(std::make_unique<State>())
{
    m_state->turn = ::CreateMutexW(nullptr, FALSE, kTurnName);
    if (m_state->turn != nullptr) {
        const DWORD waited = ::WaitForSingleObject(m_state->turn, kTurnWait);
        // An abandoned turn is ours too: the copy before us ended without letting go.
        m_state->ownsTurn = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
}

MenuHandoff::~MenuHandoff()
{
    if (m_state->window != nullptr) {
        ::DestroyWindow(m_state->window);
    }
    m_state->releaseTurn();
    if (m_state->turn != nullptr) {
        ::CloseHandle(m_state->turn);
    }
}

bool MenuHandoff::offer(const MenuFiles& files)
{
    const std::wstring data = encode(files);
    COPYDATASTRUCT copied{};
    copied.dwData = kMessageTag;
    copied.cbData = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    copied.lpData = const_cast<wchar_t*>(data.data());
    // Explorer let this copy come to the front; the window that takes the files may use that.
    ::AllowSetForegroundWindow(ASFW_ANY);
    for (HWND window = ::FindWindowExW(nullptr, nullptr, kClassName, nullptr); window != nullptr;
         window = ::FindWindowExW(nullptr, window, kClassName, nullptr)) {
        DWORD_PTR taken = FALSE;
        if (::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copied),
                                  SMTO_ABORTIFHUNG, kAnswerWait, &taken) != 0 &&
            taken == TRUE) {
            m_state->releaseTurn();
            return true;
        }
    }
    return false;
}

void MenuHandoff::listen(MenuReceiver receiver)
{
    m_state->receiver = std::move(receiver);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &State::windowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    // Registered once per process; a second registration fails harmlessly.
    ::RegisterClassExW(&windowClass);
    m_state->window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
    if (m_state->window != nullptr) {
        ::SetWindowLongPtrW(m_state->window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(m_state.get()));
    }
    m_state->releaseTurn();
}

} // namespace qandor::ui
