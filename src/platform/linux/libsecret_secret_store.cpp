// The credential store on Linux: the Secret Service (GNOME Keyring, KWallet)
// through libsecret. Items go into the user's default collection only, and
// only while it is unlocked: asking the user to unlock it would put a
// password dialog in front of a program that can simply sign in again.

#include "platform/secret_store.hpp"

#include "platform/linux/glib_handles.hpp"
#include "util/c_handle.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace nomari::platform {

namespace {

using gtk::ErrorSlot;
using gtk::GObjectPtr;

// A search result: the list and the items it holds a reference to.
void free_item_list(GList* items)
{
    g_list_free_full(items, g_object_unref);
}

using SchemaPtr = util::CHandle<SecretSchema, secret_schema_unref>;
using AttributesPtr = util::CHandle<GHashTable, g_hash_table_unref>;
using ItemListPtr = util::CHandle<GList, free_item_list>;
using ValuePtr = util::CHandle<SecretValue, secret_value_unref>;

constexpr char const* key_attribute = "key";
constexpr char const* unavailable_text = "자격 증명 저장소를 사용할 수 없습니다.";

Error unavailable(GError const* error)
{
    if (!error || !error->message || !*error->message)
        return Error { unavailable_text };
    return Error { std::string(unavailable_text) + " (" + error->message + ")" };
}

class LibsecretSecretStore final : public SecretStore {
public:
    explicit LibsecretSecretStore(SecretStoreIdentity identity)
        : m_identity(std::move(identity))
        , m_schema(secret_schema_new(m_identity.bundle_identifier.c_str(), SECRET_SCHEMA_NONE, key_attribute,
              SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr))
    {
    }

    Result<std::optional<std::string>> load(std::string const& key) override
    {
        TRY_ASSIGN(auto collection, default_collection());
        TRY_ASSIGN(auto items, find_items(collection, key, SECRET_SEARCH_LOAD_SECRETS));
        if (!items)
            return std::optional<std::string> {};
        auto* item = static_cast<SecretItem*>(items->data);
        ValuePtr value(secret_item_get_secret(item));
        if (!value)
            return Error { unavailable_text };
        gsize length = 0;
        char const* bytes = secret_value_get(value.get(), &length);
        return std::optional<std::string>(std::string(bytes, length));
    }

    Result<void> store(std::string const& key, std::string const& value) override
    {
        TRY_ASSIGN(auto collection, default_collection());
        ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
        auto attributes = attributes_for(key);
        ErrorSlot error;
        // Replacing keeps one item per key: a new sign-in overwrites the old token.
        GObjectPtr<SecretItem> item = GObjectPtr<SecretItem>::adopt(
            secret_item_create_sync(collection.get(), m_schema.get(), attributes.get(), m_identity.product_name.c_str(),
                secret.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
        if (!item)
            return unavailable(error.take().get());
        return {};
    }

    Result<void> remove(std::string const& key) override
    {
        TRY_ASSIGN(auto collection, default_collection());
        TRY_ASSIGN(auto items, find_items(collection, key, SECRET_SEARCH_NONE));
        for (GList* entry = items.get(); entry; entry = entry->next) {
            ErrorSlot error;
            if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, error.out()))
                return unavailable(error.take().get());
        }
        return {};
    }

private:
    // The default collection, if there is one and it is unlocked. Nothing
    // here asks the user anything.
    Result<GObjectPtr<SecretCollection>> default_collection() const
    {
        ErrorSlot error;
        auto service = GObjectPtr<SecretService>::adopt(
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
        if (!service)
            return unavailable(error.take().get());
        auto collection = GObjectPtr<SecretCollection>::adopt(secret_collection_for_alias_sync(service.get(),
            SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
        if (!collection)
            return unavailable(error.take().get());
        if (secret_collection_get_locked(collection.get()))
            return Error { unavailable_text };
        return collection;
    }

    // Every item under `key`; never unlocks anything.
    Result<ItemListPtr> find_items(GObjectPtr<SecretCollection> const& collection, std::string const& key,
        SecretSearchFlags load) const
    {
        auto attributes = attributes_for(key);
        ErrorSlot error;
        ItemListPtr items(secret_collection_search_sync(collection.get(), m_schema.get(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | load), nullptr, error.out()));
        if (auto failure = error.take())
            return unavailable(failure.get());
        return items;
    }

    static AttributesPtr attributes_for(std::string const& key)
    {
        // The table borrows the strings; `key` outlives every call that reads it.
        AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(attributes.get(), const_cast<char*>(key_attribute), const_cast<char*>(key.c_str()));
        return attributes;
    }

    SecretStoreIdentity m_identity;
    SchemaPtr m_schema;
};

}

std::unique_ptr<SecretStore> create_secret_store(SecretStoreIdentity identity)
{
    return std::make_unique<LibsecretSecretStore>(std::move(identity));
}

}
