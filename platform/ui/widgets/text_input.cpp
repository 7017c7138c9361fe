/*
 * Edits one line of UTF-8 text held as bytes, with caret and anchor kept as byte offsets in
 * interaction(). Caret steps skip continuation bytes, so offsets stay on character starts.
 * handle_event turns pointer presses and drags, committed text and keys into caret moves, inserts
 * and erasures. It also records an edited flag and an Enter or Escape outcome for the owner to
 * take. draw scrolls the text so the caret stays in the field and remembers the style it used;
 * offset_at measures with that style when it maps a pointer x back to an offset.
 */
#include "platform/ui/widgets/text_input.hpp"

#include <algorithm>

#include "platform/ui/clipboard.hpp"

namespace vask_ui {

namespace {
// A byte of the form 10xxxxxx continues a UTF-8 sequence, so it never starts a character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_word_char(char c)
{
    // Any non-ASCII byte counts as a word character, so letters outside ASCII stay inside words
    // along with digits, ASCII letters and underscore.
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
} // namespace

TextInput::TextInput(std::string control_id, std::string placeholder)
    : m_control_id(std::move(control_id)), m_placeholder(std::move(placeholder))
{
}

void TextInput::set_text(std::string text)
{
    m_text = std::move(text);
    // The whole new text ends up selected, so the next typed character replaces it; m_edited is
    // left as it was.
    select_all();
    m_scroll = 0;
}

void TextInput::select_all()
{
    interaction().anchor = 0;
    interaction().caret = m_text.size();
}

std::pair<std::size_t, std::size_t> TextInput::selection() const
{
    // Anchor and caret may lie either way round; ordering them gives a range that erase and substr
    // can use.
    return {std::min(interaction().anchor, interaction().caret), std::max(interaction().anchor, interaction().caret)};
}

LayoutNodeId TextInput::build_layout(LayoutTree& tree, const LayoutContext&)
{
    LayoutStyle style;
    style.width = Dimension::percent(100);
    style.height = Dimension::points(34);
    style.flex_grow = 1;
    return tree.add_node(style);
}

std::size_t TextInput::previous_boundary(std::size_t from, bool word) const
{
    std::size_t i = from;
    auto step = [&] {
        if (i == 0)
            return;
        --i;
        // Backs up over continuation bytes to the start of the character.
        while (i > 0 && is_continuation(m_text[i]))
            --i;
    };
    if (!word) {
        step();
        return i;
    }
    // A word move first skips separators before the caret, then the word itself: in "foo bar" with
    // the caret after the space, it lands at 0.
    while (i > 0 && !is_word_char(m_text[i - 1]))
        step();
    while (i > 0 && is_word_char(m_text[i - 1]))
        step();
    return i;
}

std::size_t TextInput::next_boundary(std::size_t from, bool word) const
{
    std::size_t i = from;
    auto step = [&] {
        if (i >= m_text.size())
            return;
        ++i;
        while (i < m_text.size() && is_continuation(m_text[i]))
            ++i;
    };
    if (!word) {
        step();
        return i;
    }
    // The same moving forward: from 3 in "foo bar" it skips the space and then "bar", ending at 7.
    while (i < m_text.size() && !is_word_char(m_text[i]))
        step();
    while (i < m_text.size() && is_word_char(m_text[i]))
        step();
    return i;
}

void TextInput::move_caret(std::size_t to, bool extend)
{
    interaction().caret = to;
    // Without extend the anchor follows the caret, which collapses the selection.
    if (!extend)
        interaction().anchor = to;
}

void TextInput::erase_selection()
{
    auto [first, last] = selection();
    // With an empty selection this erases nothing and only sets both ends to the caret.
    m_text.erase(first, last - first);
    interaction().caret = interaction().anchor = first;
}

void TextInput::insert(std::string_view text)
{
    // One line only: line breaks from a paste become spaces.
    std::string clean(text);
    // A CRLF pair becomes a single space: the LF is replaced and the CR dropped.
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::erase(clean, '\r');
    erase_selection();
    // The selection is removed first, so the caret sits at its start when the new text goes in.
    m_text.insert(interaction().caret, clean);
    interaction().caret += clean.size();
    interaction().anchor = interaction().caret;
    m_edited = true;
}

std::size_t TextInput::offset_at(float x, const TextRenderer& text) const
{
    // m_style is the style of the last draw; before any draw it is the member's default.
    const TextStyle& style = m_style;
    // Converts to text coordinates by removing the bounds start and the leading inset and adding
    // back the scroll.
    float local = x - (bounds().x + m_leading) + m_scroll;
    std::size_t best = 0;
    // Offset 0 scores by the distance to the text's start, and each later boundary by the distance
    // to the width of the text before it; the closest wins, and a tie keeps the earlier offset.
    float best_distance = std::abs(local);
    for (std::size_t i = 1; i <= m_text.size(); ++i) {
        // Skips offsets that fall inside a multi-byte character.
        if (i < m_text.size() && is_continuation(m_text[i]))
            continue;
        float d = std::abs(text.width(std::string_view(m_text).substr(0, i), style) - local);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

void TextInput::handle_event(const InputEvent& event, EventContext& context)
{
    if (auto* press = std::get_if<PointerPress>(&event)) {
        // Presses outside the field, or with other buttons, are left for other widgets and do not
        // focus this one.
        if (press->button != MouseButton::Primary || !bounds().contains(press->position))
            return;
        interaction().focused = true;
        // Shift-click extends from the existing anchor instead of starting a new selection.
        move_caret(offset_at(press->position.x, context.text), press->modifiers.has(Modifier::Shift));
        m_dragging = true;
        context.handled = true;
        return;
    }
    if (auto* move = std::get_if<PointerMove>(&event)) {
        // The anchor set by the press stays, so dragging selects from the press point to the
        // pointer.
        if (m_dragging)
            move_caret(offset_at(move->position.x, context.text), true);
        return;
    }
    if (std::holds_alternative<PointerRelease>(event)) {
        m_dragging = false;
        return;
    }
    // Committed text and keys only reach a focused field; the pointer events above work without
    // focus.
    if (!interaction().focused)
        return;
    if (auto* commit = std::get_if<TextCommit>(&event)) {
        insert(commit->text);
        context.handled = true;
        return;
    }
    auto* key = std::get_if<KeyPress>(&event);
    if (!key)
        return;
    const bool shift = key->modifiers.has(Modifier::Shift);
    const bool word = key->modifiers.has(Modifier::Ctrl);
    // The key is assumed handled; the default branch and any unused shortcut reset this.
    context.handled = true;
    switch (key->key) {
    case Key::Left:
        // A plain arrow with a selection collapses it to the selection's near edge instead of
        // moving; with Ctrl it moves by word from the caret.
        if (!shift && interaction().caret != interaction().anchor && !word)
            move_caret(selection().first, false);
        else
            move_caret(previous_boundary(interaction().caret, word), shift);
        break;
    case Key::Right:
        if (!shift && interaction().caret != interaction().anchor && !word)
            move_caret(selection().second, false);
        else
            move_caret(next_boundary(interaction().caret, word), shift);
        break;
    case Key::Home: move_caret(0, shift); break;
    case Key::End: move_caret(m_text.size(), shift); break;
    case Key::Backspace:
        // With no selection, Backspace first selects back to the previous character or word start,
        // so one erase path serves both cases.
        if (interaction().caret == interaction().anchor)
            interaction().anchor = previous_boundary(interaction().caret, word);
        erase_selection();
        m_edited = true;
        break;
    case Key::Delete:
        // Delete does the same, selecting forward to the next character or word end.
        if (interaction().caret == interaction().anchor)
            interaction().anchor = next_boundary(interaction().caret, word);
        erase_selection();
        m_edited = true;
        break;
    case Key::Enter: m_outcome = Outcome::Submitted; break;
    case Key::Escape: m_outcome = Outcome::Cancelled; break;
    case Key::Space: insert(" "); break;
    case Key::Character:
        // With the primary modifier, A, C, X and V select all, copy, cut and paste, in either
        // case; copy and cut need a non-empty selection, and other keys stay unhandled.
        if (key->modifiers.primary()) {
            auto [first, last] = selection();
            if (key->text == "a" || key->text == "A") {
                select_all();
            } else if ((key->text == "c" || key->text == "C") && last > first) {
                clipboard::set_text(m_text.substr(first, last - first));
            } else if ((key->text == "x" || key->text == "X") && last > first) {
                clipboard::set_text(m_text.substr(first, last - first));
                erase_selection();
                m_edited = true;
            } else if (key->text == "v" || key->text == "V") {
                insert(clipboard::text());
            } else {
                context.handled = false;
            }
        } else if (!key->modifiers.has(Modifier::Alt) && !key->text.empty()) {
            insert(key->text);
        } else {
            context.handled = false;
        }
        break;
    default: context.handled = false; break;
    }
}

void TextInput::draw(Scene& scene, const DrawContext& context)
{
    const auto& theme = context.theme;
    const auto& text = context.text;
    Rect b = bounds();
    // Stored for offset_at, which receives no theme.
    m_style = theme.body;
    scene.fill_rect(b, theme.surface, theme.radius);
    scene.stroke_rect(b, interaction().focused ? theme.accent : theme.border, interaction().focused ? 2.f : 1.f, theme.radius);
    // Width left for text: the field minus the leading room and the right inset.
    const float inner = b.width - m_leading - kInset;
    const float caret_x = text.width(std::string_view(m_text).substr(0, interaction().caret), theme.body);
    // Keep the caret in view.
    if (caret_x - m_scroll > inner)
        m_scroll = caret_x - inner;
    // Together with the check above, this keeps caret_x - m_scroll within [0, inner]: with inner
    // 200 and caret_x 250, m_scroll becomes 50.
    if (caret_x < m_scroll)
        m_scroll = caret_x;
    const float line = text.line_height(theme.body);
    const float y = b.y + (b.height - line) / 2;
    // Clips inside the border so scrolled text and the selection do not paint over the stroke.
    scene.push_clip(b.inset(2));
    auto [first, last] = selection();
    if (last > first) {
        float x0 = text.width(std::string_view(m_text).substr(0, first), theme.body);
        float x1 = text.width(std::string_view(m_text).substr(0, last), theme.body);
        // The selection spans the widths of the text before first and before last, shifted by the
        // same scroll as the text.
        scene.fill_rect({b.x + m_leading + x0 - m_scroll, y, x1 - x0, line}, theme.selection, 2);
    }
    // The placeholder is drawn unscrolled, since there is no text to scroll.
    if (m_text.empty())
        scene.text(m_placeholder, {b.x + m_leading, y, inner, line}, theme.body, theme.text_muted);
    else
        scene.text(m_text, {b.x + m_leading - m_scroll, y, text.width(m_text, theme.body) + 2, line}, theme.body, theme.text);
    if (interaction().focused)
        scene.line({b.x + m_leading + caret_x - m_scroll, y}, {b.x + m_leading + caret_x - m_scroll, y + line}, theme.text, 1.5f);
    scene.pop_clip();
}

std::optional<a11y::AccessNode> TextInput::accessibility() const
{
    a11y::AccessNode node;
    node.role = a11y::Role::TextInput;
    node.name = m_placeholder;
    node.value = m_text;
    node.bounds = bounds();
    node.focusable = true;
    node.focused = interaction().focused;
    // The caret is clamped to the text length before it is reported.
    node.caret = std::min(interaction().caret, m_text.size());
    node.control_id = m_control_id;
    return node;
}

} // namespace vask_ui
