// The engine's message and input boxes in a test: every box the engine asks for is recorded
// and answered, as the windows the preview library installs would be.
#pragma once

#include <deque>
#include <string>
#include <vector>

class TEngineBoxes {
public:
    struct TAsked {
        bool Input = false;
        std::string Caption;
        // The message, or the input box's prompt.
        std::string Text;
        // A message box's MB_ values.
        int Flags = 0;
        // The input box's initial text.
        std::string Value;
    };

    // Installs itself for its lifetime; afterwards the engine has no boxes again.
    TEngineBoxes();
    ~TEngineBoxes();
    TEngineBoxes(const TEngineBoxes&) = delete;
    TEngineBoxes& operator=(const TEngineBoxes&) = delete;

    // The next message box's button, and the next input box's text. Once the answers are
    // used up, a message box answers IDOK and an input box its initial text.
    void AnswerButton(int button) { m_buttons.push_back(button); }
    void AnswerText(std::string text) { m_texts.push_back(std::move(text)); }

    const std::vector<TAsked>& Asked() const { return m_asked; }

private:
    std::deque<int> m_buttons;
    std::deque<std::string> m_texts;
    std::vector<TAsked> m_asked;
};
