// A tiny program around the credential store, so that a test can use the
// store the way the application does: each run is a fresh process with its
// own connection to the session bus, so what one run finds another stored.
//
//   secret_store_probe load KEY         prints "absent" or "value:<value>"
//   secret_store_probe store KEY VALUE  prints "ok"
//   secret_store_probe remove KEY       prints "ok"
//
// A failure prints "error:<text>" and exits with 1.
#include "nomari/build_config.hpp"
#include "platform/secret_store.hpp"

#include <iostream>
#include <string>
#include <string_view>

using namespace nomari;

namespace {

int report(Result<void> const& result)
{
    if (!result) {
        std::cout << "error:" << result.error().text;
        return 1;
    }
    std::cout << "ok";
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    auto store = platform::create_secret_store({
        .bundle_identifier = std::string(build_config::bundle_identifier),
        .product_name = std::string(build_config::product_name),
    });
    std::string_view const operation = argv[1];
    std::string const key = argv[2];

    if (operation == "load") {
        auto value = store->load(key);
        if (!value) {
            std::cout << "error:" << value.error().text;
            return 1;
        }
        std::cout << (value.value() ? "value:" + *value.value() : std::string("absent"));
        return 0;
    }
    if (operation == "store" && argc == 4)
        return report(store->store(key, argv[3]));
    if (operation == "remove")
        return report(store->remove(key));
    return 2;
}
