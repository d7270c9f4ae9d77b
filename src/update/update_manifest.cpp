/*
 * Turns manifest text into a version or a full installer entry and decides whether that entry may
 * be offered. parseManifestVersion serves the background check and reads only version and notes.
 * checkForUpdate serves the download: it verifies the signature over the raw text, lets
 * parseUpdateManifest check the fields, and then applies the version rules. Both readers share the
 * size limit, the depth limit and the product test, and the full manifest is handed out only when
 * every step has passed.
 */
#include "update/update_manifest.h"

#include <nlohmann/json.hpp>

#include "model/json_depth.h"
#include "update/update_settings.h"
#include "update/versions.h"

namespace km {

using Json = nlohmann::json;

namespace {

// A text nested too deep reads as no JSON.
Json parseJson(std::string_view text) {
    // The depth is tested before the parser runs. A discarded value is not an object, so the
    // callers' is_object test refuses it just like a syntax error.
    if (!withinJsonDepth(text)) return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

// The pointer leads into the given object and is valid only while that document lives. A value
// that is not an object has no fields, so the result is null.
const Json* field(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const char* entryKey(UpdateSystem system) {
    switch (system) {
    case UpdateSystem::Windows: return "win";
    case UpdateSystem::MacOs: return "mac";
    case UpdateSystem::Linux: break;
    }
    return "linux";
}

// The manifest's file name must equal this text exactly, so a change to the naming has to be made
// here and in the published manifest together.
std::string installerName(UpdateSystem system, const std::string& version) {
    switch (system) {
    case UpdateSystem::Windows: return "Kestomar-" + version + "-win64-setup.exe";
    case UpdateSystem::MacOs: return "Kestomar-" + version + "-mac.pkg";
    case UpdateSystem::Linux: break;
    }
    return "Kestomar-" + version + "-linux-x86_64.deb";
}

bool isProduct(const Json& doc) {
    const Json* product = field(doc, "product");
    return product && product->is_string() && product->get_ref<const std::string&>() == kProductId;
}

}  // namespace

bool parseManifestVersion(std::string_view text, std::string& version, std::string& notes) {
    if (text.empty() || text.size() > kMaxManifestBytes) return false;
    const Json doc = parseJson(text);
    if (!doc.is_object() || !isProduct(doc)) return false;
    const Json* v = field(doc, "version");
    if (!v || !v->is_string()) return false;
    // An empty result means the text was not accepted as a version. The output is already
    // overwritten by then, which is why checkThread clears both texts after a failure.
    version = checkedVersion(v->get_ref<const std::string&>());
    if (version.empty()) return false;
    notes.clear();
    // Notes are optional: a missing entry or one that is not a string gives empty notes, not a
    // failure.
    if (const Json* n = field(doc, "notes"); n && n->is_string()) notes = sanitizeNotes(n->get_ref<const std::string&>());
    return true;
}

bool parseUpdateManifest(std::string_view text, UpdateSystem system, UpdateManifest& manifest, std::string& reason) {
    // The result is emptied first and filled only after the last test, so a failure leaves no
    // half-read entry behind.
    manifest = UpdateManifest{};
    const auto fail = [&](const char* why) {
        reason = why;
        return false;
    };
    if (text.empty() || text.size() > kMaxManifestBytes) return fail("manifest size");
    const Json doc = parseJson(text);
    if (!doc.is_object()) return fail("manifest is not JSON");
    if (!isProduct(doc)) return fail("not a KESTO MAR manifest");
    const Json* v = field(doc, "version");
    if (!v || !v->is_string()) return fail("no version");
    const std::string version = checkedVersion(v->get_ref<const std::string&>());
    if (version.empty()) return fail("bad version");
    std::string notes;
    if (const Json* n = field(doc, "notes"); n && n->is_string()) notes = sanitizeNotes(n->get_ref<const std::string&>());
    const Json* entry = field(doc, entryKey(system));
    if (!entry || !entry->is_object()) return fail("no installer for this system");
    const Json* file = field(*entry, "file");
    const Json* sha = field(*entry, "sha256");
    const Json* bytes = field(*entry, "bytes");
    // Only a non-negative whole number passes: -5, 12.0 and "12" are all refused.
    if (!file || !file->is_string() || !sha || !sha->is_string() || !bytes || !bytes->is_number_unsigned()) {
        return fail("installer entry incomplete");
    }
    // The name later becomes part of a disk path and a URL, so the manifest cannot choose one
    // freely; it also ties the file to the announced version.
    if (file->get_ref<const std::string&>() != installerName(system, version)) return fail("unexpected installer name");
    if (!isSha256Hex(sha->get_ref<const std::string&>())) return fail("bad checksum");
    const std::uint64_t size = bytes->get<std::uint64_t>();
    // Sizes from 1 to 419430400 pass, both ends included. The size later caps the transfer, and
    // pollDownload relies on it not being zero.
    if (size < 1 || size > kMaxInstallerBytes) return fail("installer size out of range");
    manifest.version = version;
    manifest.notes = std::move(notes);
    manifest.file = file->get<std::string>();
    manifest.sha256 = sha->get<std::string>();
    manifest.bytes = size;
    return true;
}

bool isSha256Hex(std::string_view text) {
    // A SHA-256 digest has 32 bytes, written as two digits each.
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string installerUrlPath(const UpdateManifest& manifest) { return "/downloads/" + manifest.file; }

bool checkForUpdate(std::string_view manifestText, std::string_view signatureText, UpdateSystem system,
                    std::string_view runningVersion, std::string_view highestSigned, UpdateManifest& manifest,
                    std::string& reason, const SshPublicKey* trusted) {
    manifest = UpdateManifest{};
    // Declared outside the block below because trusted may point to it until the function ends.
    SshPublicKey builtIn;
    if (!trusted) {
        if (!loadUpdateKey(builtIn)) {
            reason = "no update key in this build";
            return false;
        }
        trusted = &builtIn;
    }
    // The signature covers the exact bytes of the text, so it is checked before any parsing and
    // the same text is parsed afterwards.
    const int result = verifySshSignature(signatureText, manifestText, kUpdateNamespace, *trusted);
    if (result != kSignatureValid) {
        reason = std::string("manifest signature: ") + signatureResultText(result);
        return false;
    }
    UpdateManifest parsed;
    if (!parseUpdateManifest(manifestText, system, parsed, reason)) return false;
    // An equal version is refused too, so the running version is never offered again.
    if (compareVersions(parsed.version, runningVersion) <= 0) {
        reason = "no newer version";
        return false;
    }
    // An empty or unusable stored version sets no lower limit. An equal one passes, so an update
    // that was downloaded but not installed can be fetched again.
    if (!checkedVersion(highestSigned).empty() && compareVersions(parsed.version, highestSigned) < 0) {
        reason = "older than a version already offered";
        return false;
    }
    manifest = std::move(parsed);
    return true;
}

}  // namespace km
