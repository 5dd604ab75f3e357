// patch_standin: the patch service and the account service's GET version on loopback, for
// manual runs and benchmarks. Stops by itself after --lifetime seconds (default 600).
//
//   patch_standin --folder PATCH_DIR --port-file FILE [--https PKI_DIR] [--protocol N]
//                 [--lifetime S] [--rate BYTES_PER_S] [--stall-seconds S] [--fault NAME]...
// Faults: version-500, manifest-500, blob-500, version-bad-json, manifest-bad-json,
// tampered-signature, wrong-protocol, wrong-blob-bytes, stall-version, stall-manifest, stall-blob.
#include <iostream>
#include <string>

#include "cli.hpp"
#include "patch_service.hpp"

namespace {
// Returns 2 so that main can return it directly; a bad command line then differs from the 1 that a
// certificate, start or port-file failure gives.
int usage() {
    std::cerr << "usage: patch_standin --folder DIR --port-file FILE [--https PKI_DIR] [--protocol N] [--lifetime S]"
                 " [--rate BYTES_PER_S] [--stall-seconds S] [--fault NAME]...\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    standins::ServiceOptions options;
    standins::Faults faults;
    standins::cli::Common common;
    for (standins::cli::Args args(argc, argv); args.more();) {
        std::string a = args.next();
        // Takes the following argument as the option's value. It is called only in branches that
        // need one, so it must run exactly once per such option or the parsing shifts by an
        // argument.
        auto next = [&] { return args.next(); };
        if (standins::cli::take_common(a, args, common)) {
            continue;
        } else if (a == "--folder") {
            options.folder = next();
        } else if (a == "--https") {
            // The certificate is made during parsing, so a failure here ends the program before a
            // server exists.
            auto pki = standins::tls::make_test_pki(next());
            if (!pki) {
                std::cerr << "patch_standin: " << pki.error() << "\n";
                return 1;
            }
            options.tls = *pki;
        } else if (a == "--protocol") {
            options.protocol = static_cast<std::uint32_t>(std::stoul(next()));
        } else if (a == "--rate") {
            faults.blob_rate = std::stoull(next());
        } else if (a == "--stall-seconds") {
            faults.stall_seconds = std::stoi(next());
        } else if (a == "--fault") {
            // Different faults add up over repeated --fault options, but the three stall names
            // write the same field, so the last of them wins.
            std::string f = next();
            if (f == "version-500") faults.version_status = 500;
            else if (f == "manifest-500") faults.manifest_status = 500;
            else if (f == "blob-500") faults.blob_status = 500;
            else if (f == "version-bad-json") faults.version_bad_json = true;
            else if (f == "manifest-bad-json") faults.manifest_bad_json = true;
            else if (f == "tampered-signature") faults.tampered_signature = true;
            else if (f == "wrong-protocol") faults.version_protocol = options.protocol + 1;
            else if (f == "wrong-blob-bytes") faults.wrong_blob_bytes = true;
            else if (f == "stall-version") faults.stall = standins::Stall::Version;
            else if (f == "stall-manifest") faults.stall = standins::Stall::Manifest;
            else if (f == "stall-blob") faults.stall = standins::Stall::Blob;
            else return usage();
        } else {
            return usage();
        }
    }
    if (options.folder.empty() || common.port_file.empty()) return usage();
    standins::PatchService service(options);
    // Set before start, so that even the first request meets the faults.
    service.set_faults(faults);
    if (auto st = service.start(); !st) {
        std::cerr << "patch_standin: " << st.error() << "\n";
        return 1;
    }
    // Written only after start has succeeded: the port is 0 until then, and whoever waits for the
    // file may connect as soon as it appears.
    if (!standins::cli::write_port_file(common.port_file, service.port())) {
        std::cerr << "patch_standin: cannot write " << common.port_file << "\n";
        return 1;
    }
    standins::cli::run_until_stopped(common.lifetime, std::chrono::milliseconds(100));
    // Stopping joins the serving thread, so the totals printed next no longer change.
    service.stop();
    std::cerr << "patch_standin: served " << service.blob_requests() << " blobs, " << service.blob_bytes() << " bytes\n";
    return 0;
}
