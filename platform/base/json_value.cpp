#include "platform/base/json_value.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace vask_base::json {

namespace {

// Builds Values from nlohmann's SAX events, stopping at the first thing a strict document may
// not hold.
class Builder {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return put(Value{}); }
    bool boolean(bool b)
    {
        Value v;
        v.kind = Value::Kind::Bool;
        v.boolean = b;
        return put(std::move(v));
    }
    bool number_integer(number_integer_t)
    {
        Value v;
        v.kind = Value::Kind::Signed; // "-0" arrives here too: it has a sign
        return put(std::move(v));
    }
    bool number_unsigned(number_unsigned_t n)
    {
        Value v;
        v.kind = Value::Kind::Unsigned;
        v.number = n;
        return put(std::move(v));
    }
    bool number_float(number_float_t, const string_t&)
    {
        Value v;
        v.kind = Value::Kind::Float;
        return put(std::move(v));
    }
    bool string(string_t& s)
    {
        Value v;
        v.kind = Value::Kind::String;
        v.text = std::move(s);
        return put(std::move(v));
    }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t)
    {
        Value v;
        v.kind = Value::Kind::Object;
        return open(std::move(v));
    }
    bool key(string_t& k)
    {
        Value& object = m_stack.back();
        // A key given twice makes the whole document invalid.
        if (std::ranges::any_of(object.members, [&](const auto& m) { return m.first == k; }))
            return fail("a key is given twice");
        m_key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t)
    {
        Value v;
        v.kind = Value::Kind::Array;
        return open(std::move(v));
    }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        return fail(error.what());
    }

    std::optional<Value> take() { return std::move(m_root); }
    const std::string& error() const { return m_error; }

private:
    bool fail(std::string why)
    {
        if (m_error.empty())
            m_error = std::move(why);
        return false;
    }
    bool open(Value v)
    {
        if (m_stack.size() >= kMaxDepth)
            return fail("nested too deeply");
        // The key this value will be stored under, until its members' keys are done with.
        m_keys.push_back(std::move(m_key));
        m_stack.push_back(std::move(v));
        return true;
    }
    bool close()
    {
        Value done = std::move(m_stack.back());
        m_stack.pop_back();
        m_key = std::move(m_keys.back());
        m_keys.pop_back();
        return put(std::move(done));
    }
    bool put(Value v)
    {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return true;
        }
        Value& parent = m_stack.back();
        if (parent.kind == Value::Kind::Array)
            parent.items.push_back(std::move(v));
        else
            parent.members.push_back(Member{std::move(m_key), std::move(v)});
        return true;
    }

    std::vector<Value> m_stack;
    std::vector<std::string> m_keys;
    std::optional<Value> m_root;
    std::string m_key;
    std::string m_error;
};

} // namespace

const Value* Value::member(std::string_view key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

Result<Value> parse_strict(std::string_view text)
{
    Builder builder;
    bool parsed = false;
    try {
        // Strict: after the value only white space may follow.
        parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const nlohmann::json::exception& error) {
        return failure(std::string("invalid JSON: ") + error.what(), ErrorKind::InvalidData);
    }
    auto root = builder.take();
    if (!parsed || !root)
        return failure("invalid JSON: " + builder.error(), ErrorKind::InvalidData);
    return std::move(*root);
}

} // namespace vask_base::json
