#pragma once
// The boxes that tell the user how a take ended when it did not end as asked, and the question
// asked before a take records over a file. Texts with %s take the output path, %.1f seconds and
// %d a count, in that order of appearance.

// Record into a file that exists and that this window has not recorded since it opened.
const wchar_t kOverwriteQuestionText[] = L"文件 %s 已经存在。\n录音会覆盖它原有的内容,要继续录音吗?";
// The take ended without a byte of sound: the file at the path was not touched.
const wchar_t kNoSoundText[] = L"这次录音没有录到任何声音,请检查麦克风。\n文件 %s 没有写入,保持录音前的样子。";
// The graph did not stop in time and was left behind; the take ends with what had come.
const wchar_t kDeviceDidNotStopText[] =
    L"录音设备没有按时停下来,可能已被拔出,或者它的驱动没有响应。\n录音已经结束,停止之前录到的声音已写入文件。";
// Too many graphs left behind that have still not stopped: no new take starts.
const wchar_t kTooManyStuckDevicesText[] =
    L"已有 %d 次录音的录音设备一直没有停下来,无法再开始录音。\n请检查录音设备,然后重新启动程序。";
// The writer fell so far behind that the buffer could hold no more: that much sound is missing.
const wchar_t kDroppedSoundText[] = L"写入文件跟不上录音,文件 %s 中缺少了 %.1f 秒的声音。";
