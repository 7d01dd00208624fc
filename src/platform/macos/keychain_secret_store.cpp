// The credential store on macOS: generic-password items in the user's
// Keychain through the Security framework, the service being the bundle
// identifier and the account the key. The user is never asked anything: an
// item that would need a prompt counts as a store that cannot be used now.
// Not compiled on Linux.
#include "platform/secret_store.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <type_traits>
#include <utility>

namespace nomari::platform {

namespace {

// Owns one Core Foundation reference (a "Create" or "Copy" result).
template<typename T>
class CfPtr {
public:
    // Takes over a reference the caller already owns, such as the result of a Create or Copy call;
    // a null from a failed call is held and never released.
    CfPtr() = default;
    explicit CfPtr(T object)
        : m_object(object)
    {
    }
    CfPtr(CfPtr const&) = delete;
    CfPtr& operator=(CfPtr const&) = delete;
    // Leaves the source null, so that only one of the two objects releases the reference.
    CfPtr(CfPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ~CfPtr()
    {
        // CFRelease must not be given null, so an empty pointer releases nothing.
        if (m_object)
            CFRelease(m_object);
    }
    T get() const { return m_object; }
    // For Copy-style calls that write an owned reference; used only on an empty pointer, so
    // nothing held is overwritten.
    T* out() { return &m_object; }

private:
    T m_object { nullptr };
};

// Lead text of every failure from this store; the system's message follows in parentheses when
// there is one.
constexpr char const* unavailable_text = "자격 증명 저장소를 사용할 수 없습니다.";

// Builds a CFString from the UTF-8 bytes; the result is owned and released when the pointer goes.
CfPtr<CFStringRef> cf_string(std::string const& text)
{
    return CfPtr<CFStringRef>(CFStringCreateWithBytes(nullptr, reinterpret_cast<UInt8 const*>(text.data()),
        static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

// Adds the system's message for `status` when it exists and fits the 512-byte buffer; otherwise
// only the lead text is used.
Error unavailable(OSStatus status)
{
    CfPtr<CFStringRef> message(SecCopyErrorMessageString(status, nullptr));
    char buffer[512] = {};
    if (message.get() && CFStringGetCString(message.get(), buffer, sizeof buffer, kCFStringEncodingUTF8))
        return Error { std::string(unavailable_text) + " (" + buffer + ")" };
    return Error { unavailable_text };
}

class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(SecretStoreIdentity identity)
        : m_identity(std::move(identity))
    {
    }

    // The shared query asks for one match and its data; a missing item gives an empty value rather
    // than an error.
    Result<std::optional<std::string>> load(std::string const& key) override
    {
        auto query = item_query(key);
        CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
        CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);
        CfPtr<CFTypeRef> data;
        OSStatus const status = SecItemCopyMatching(query.get(), data.out());
        if (status == errSecItemNotFound)
            return std::optional<std::string> {};
        // Any other status, including an item that would need a prompt, means the store cannot be
        // used; a success without data is treated the same way.
        if (status != errSecSuccess || !data.get())
            return unavailable(status);
        auto const bytes = static_cast<CFDataRef>(data.get());
        return std::optional<std::string>(std::string(reinterpret_cast<char const*>(CFDataGetBytePtr(bytes)),
            static_cast<std::size_t>(CFDataGetLength(bytes))));
    }

    // Updates the existing item and adds one only when none exists. An update changes only the
    // data, so an existing item keeps its label and its accessibility.
    Result<void> store(std::string const& key, std::string const& value) override
    {
        CfPtr<CFDataRef> data(
            CFDataCreate(nullptr, reinterpret_cast<UInt8 const*>(value.data()), static_cast<CFIndex>(value.size())));
        auto query = item_query(key);
        CfPtr<CFMutableDictionaryRef> changes(
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(changes.get(), kSecValueData, data.get());
        // Only the data is changed; the query's service and account pick the item.
        OSStatus status = SecItemUpdate(query.get(), changes.get());
        if (status == errSecItemNotFound) {
            auto label = cf_string(m_identity.product_name);
            CFDictionarySetValue(query.get(), kSecAttrLabel, label.get());
            CFDictionarySetValue(query.get(), kSecValueData, data.get());
            // Readable once the user has unlocked the Mac after a restart, and
            // never carried to another device.
            CFDictionarySetValue(query.get(), kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly);
            // Adding never prompts; the option belongs to look-ups and updates.
            CFDictionaryRemoveValue(query.get(), kSecUseAuthenticationUI);
            // The extended query now describes the whole new item: its class, service, account,
            // label, data and accessibility.
            status = SecItemAdd(query.get(), nullptr);
        }
        if (status != errSecSuccess)
            return unavailable(status);
        return {};
    }

    // A missing item counts as removed, as the interface asks.
    Result<void> remove(std::string const& key) override
    {
        auto query = item_query(key);
        OSStatus const status = SecItemDelete(query.get());
        if (status != errSecSuccess && status != errSecItemNotFound)
            return unavailable(status);
        return {};
    }

private:
    // Matches the generic-password item for this bundle identifier and key. The dictionary retains
    // its values, so the local strings may be released on return. Look-ups fail instead of
    // prompting.
    CfPtr<CFMutableDictionaryRef> item_query(std::string const& key) const
    {
        CfPtr<CFMutableDictionaryRef> query(
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        auto service = cf_string(m_identity.bundle_identifier);
        auto account = cf_string(key);
        CFDictionarySetValue(query.get(), kSecClass, kSecClassGenericPassword);
        CFDictionarySetValue(query.get(), kSecAttrService, service.get());
        CFDictionarySetValue(query.get(), kSecAttrAccount, account.get());
        CFDictionarySetValue(query.get(), kSecUseAuthenticationUI, kSecUseAuthenticationUIFail);
        return query;
    }

    SecretStoreIdentity m_identity;
};

}

// Builds only the object; the Keychain is first reached by a load, store or remove.
std::unique_ptr<SecretStore> create_secret_store(SecretStoreIdentity identity)
{
    return std::make_unique<KeychainSecretStore>(std::move(identity));
}

}
