/*
 * Replaces the engine's message and input boxes with handlers that record each question and answer
 * from queues, in order, while this object lives.
 */
#include "tests/report/EngineBoxes.h"

#include "platform/gui/Dialogs.h"
#include "report/QV_Globals.h"

TEngineBoxes::TEngineBoxes() {
    SetEngineMessageBox([this](const std::string& text, const std::string& caption, int flags) {
        m_asked.push_back({false, caption, text, flags, {}});
        // With no answer queued, a message box gets OK and an input box keeps its offered value.
        if (m_buttons.empty()) {
            return IDOK;
        }
        const int button = m_buttons.front();
        m_buttons.pop_front();
        return button;
    });
    SetEngineInputBox(
        [this](const std::string& caption, const std::string& prompt, const std::string& value) {
            m_asked.push_back({true, caption, prompt, 0, value});
            if (m_texts.empty()) {
                return value;
            }
            std::string text = std::move(m_texts.front());
            m_texts.pop_front();
            return text;
        });
}

TEngineBoxes::~TEngineBoxes() {
    // The handlers hold `this`, so they are removed before the object goes.
    SetEngineMessageBox(nullptr);
    SetEngineInputBox(nullptr);
}
