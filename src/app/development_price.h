// The development network's BTC/USD price, as the page asks it of the price host: the
// development build's window trusts this one certificate for that host (and only in that
// build), and vorl-devnet answers there with a figure marked as a development one. The key
// that goes with it is in tools/devnet/price_server.cpp, public like all of this: it protects
// nothing, the development network never leaves the machine.
#pragma once

namespace vorl::app {

// The page's price host when built with the default VORL_PRICE_HOST.
inline constexpr const char* kDevelopmentPriceHost = "api.binance.com";

inline constexpr const char* kDevelopmentPriceCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIB8zCCAZmgAwIBAgIUKTQV2rN9iRKvyOtXCwPfLfgJBmgwCgYIKoZIzj0EAwIw\n"
    "QTEYMBYGA1UEAwwPYXBpLmJpbmFuY2UuY29tMSUwIwYDVQQKDBxWb3JsY29pbiBk\n"
    "ZXZlbG9wbWVudCBuZXR3b3JrMB4XDTI3MDEwMjA5MDE0NloXDTQ2MTIyODA5MDE0\n"
    "NlowQTEYMBYGA1UEAwwPYXBpLmJpbmFuY2UuY29tMSUwIwYDVQQKDBxWb3JsY29p\n"
    "biBkZXZlbG9wbWVudCBuZXR3b3JrMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n"
    "gdVP9CjO6Sjjx7tRnoFppd65f60cBxDlESpeTI2P/+W2wHMmExjKZE6ynYhHRQIy\n"
    "R3NmKAIqbsLlTULGQOzZKKNvMG0wHQYDVR0OBBYEFDFWT7+IdVYhtOuFBDb42Vu1\n"
    "Ed5MMB8GA1UdIwQYMBaAFDFWT7+IdVYhtOuFBDb42Vu1Ed5MMA8GA1UdEwEB/wQF\n"
    "MAMBAf8wGgYDVR0RBBMwEYIPYXBpLmJpbmFuY2UuY29tMAoGCCqGSM49BAMCA0gA\n"
    "MEUCICg/LftOD9DU5qndskbu25KDHcYztMVRsna/AOuAk57aAiEA6kGkMe4EBpfE\n"
    "h3+hCGZSM77vOSvB0tdiOhr6PCblcNk=\n"
    "-----END CERTIFICATE-----\n";

}  // namespace vorl::app
