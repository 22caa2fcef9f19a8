#pragma once
// The user-interface language: 0 Japanese, 1 English. 1 until start-up picks it from the
// system locale. Set on the main thread only.
extern int UiLanguage;
