#pragma once
// The main window's state word: what the recorder and the player are doing. It starts at 0
// and changes only through CLarkdeckDlg::SetState. The words that occur are 0x00, 0x01,
// 0x06, 0x0A, 0x10, 0x11, 0x20, 0x30, 0x40 and 0x50.

enum : int {
    STATE_PLAYING = 0x01,
    STATE_RECORD_OPEN = 0x02,    // an output file and an encoder stream are open
    STATE_RECORDING = 0x04,
    STATE_RECORD_PAUSED = 0x08,
    STATE_RECORD_STOPPED = 0x10,
    STATE_PLAY_PAUSED = 0x20,
    STATE_PLAY_STOPPED = 0x40,
};
