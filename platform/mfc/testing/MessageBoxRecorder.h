#pragma once
// While alive, records the text and caption of every message box instead of showing it,
// and answers each with IDOK, or a box that asks Yes or No with the answer chosen for those
// (Yes unless the test says otherwise). Boxes may come from any thread.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "afxmsgbox.h"

class MessageBoxRecorder {
public:
    MessageBoxRecorder()
    {
        YesNoAnswer() = IDYES;
        m_previous = AfxSetMessageBoxHook(&MessageBoxRecorder::Record);
    }
    ~MessageBoxRecorder()
    {
        AfxSetMessageBoxHook(m_previous);
        Clear();
    }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // IDYES or IDNO, for the boxes that ask from now on.
    void AnswerYesNo(int answer) { YesNoAnswer() = answer; }

    std::vector<std::wstring> Texts() const { return Column(&Box::text); }
    // The boxes' captions, in the order of Texts.
    std::vector<std::wstring> Captions() const { return Column(&Box::caption); }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
    }

private:
    struct Box {
        std::wstring text;
        std::wstring caption;
    };

    static int Record(const wchar_t* text, const wchar_t* caption, UINT type)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().push_back({text, caption});
        return (type & MB_TYPEMASK) == MB_YESNO ? YesNoAnswer().load() : IDOK;
    }
    static std::vector<std::wstring> Column(std::wstring Box::*member)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::wstring> column;
        for (const Box& box : Store())
            column.push_back(box.*member);
        return column;
    }
    static std::mutex& Mutex() { static std::mutex mutex; return mutex; }
    static std::atomic<int>& YesNoAnswer() { static std::atomic<int> answer{IDYES}; return answer; }
    static std::vector<Box>& Store() { static std::vector<Box> boxes; return boxes; }

    AfxMessageBoxHook m_previous = nullptr;
};
