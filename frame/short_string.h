// Text of at most 255 characters: whatever is put in keeps its first 255.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace carry {

// Keeps text_ within 255 characters by sending both construction and assignment from a view
// through assign, so its size always fits one length byte.
class ShortString {
public:
    static constexpr size_t kCapacity = 255;

    ShortString() = default;
    ShortString(std::string_view text) { assign(text); }
    ShortString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    // Narrowing the view copies nothing; of 300 characters only the first 255 reach text_.
    void assign(std::string_view text) { text_.assign(text.substr(0, kCapacity)); }
    void clear() { text_.clear(); }

    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }
    bool empty() const { return text_.empty(); }
    size_t size() const { return text_.size(); }

private:
    std::string text_;
};

}  // namespace carry
