/*
 * Checks which mounted drives count as removable, using a made-up mount table and sysfs tree in a
 * temporary folder. DriveFixture writes both, and Sources hands their paths to RemovableDriveRoots
 * in place of the system's own. Device numbers tie the two together: a mount row's MAJ:MIN names a
 * link under dev/block that leads to the partition and its disk.
 */
#include "platform/RemovableDrives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Mounts.h"
#include "support/TempDir.h"

namespace quenzel::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// A sysfs tree as the kernel lays it out: /sys/dev/block/MAJ:MIN links to the
// device, a partition lives inside its whole disk, and only the disk carries
// "removable".
class DriveFixture {
  public:
    DriveFixture() {
        AddDisk("8:17",
                "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/"
                "6:0:0:0/block/sdb",
                "sdb1", "1");  // USB stick
        // The card reports removable as 0 and has no usb in its path, so neither sign would find
        // it; its place under mmc_host sets it apart from the internal disk.
        AddDisk("179:1", "devices/platform/soc/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "mmcblk0p1",
                "0");  // SD card
        AddDisk("8:2", "devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda",
                "sda2", "0");  // internal disk
        AddDisk("8:33",
                "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host7/target7:0:0/"
                "7:0:0:0/block/sdc",
                "sdc1", "0");  // USB SSD: says 0, hangs off USB
        // The mount table writes a space in a path as the octal escape \040, which readers must
        // decode. The tmpfs row's 0:25 has no entry in the sysfs tree, and 8:17 is mounted twice.
        WriteFile(dir.Path("mountinfo"),
                  std::string("21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                              "30 21 0:25 / /tmp rw shared:5 - tmpfs tmpfs rw\n"
                              "41 21 8:17 / /media/stick rw,nosuid - vfat /dev/sdb1 rw\n"
                              "42 21 179:1 / /media/sd\\040card rw - exfat /dev/mmcblk0p1 rw\n"
                              "43 21 8:33 / /media/ssd rw - ext4 /dev/sdc1 rw\n"
                              "44 21 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n"));
    }

    DriveSources Sources() const { return {dir.Path("mountinfo"), dir.Path("sys")}; }

    // Public because the Mounts test reads the mount table from here directly.
    TempDir dir;

  private:
    void AddDisk(const std::string& majorMinor, const std::string& diskPath,
                 const std::string& partition, const std::string& removable) {
        const fs::path sys = dir.Path("sys");
        fs::create_directories(sys / diskPath / partition);
        WriteFile((sys / diskPath / "removable").string(), removable + "\n");
        WriteFile((sys / diskPath / partition / "partition").string(), std::string("1\n"));
        fs::create_directories(sys / "dev/block");
        // A relative link target is resolved from the link's own folder, so two steps up from
        // dev/block reach the sys folder.
        fs::create_symlink("../../" + diskPath + "/" + partition, sys / "dev/block" / majorMinor);
    }
};

TEST(RemovableDrives, ListsRemovableDrivesFromTheMountTable) {
    DriveFixture fixture;
    // Roots come in mount table order with a slash at the end, and a drive mounted twice is listed
    // at both places. The internal disk and tmpfs are left out.
    EXPECT_EQ(RemovableDriveRoots(fixture.Sources()),
              (std::vector<std::string>{"/media/stick/", "/media/sd card/", "/media/ssd/",
                                        "/mnt/again/"}));
}

TEST(RemovableDrives, NothingWhenTheSourcesAreMissing) {
    // Unreadable sources give an empty list, not an exception.
    EXPECT_TRUE(RemovableDriveRoots({"/nonexistent/mountinfo", "/nonexistent"}).empty());
}

TEST(Mounts, DiskMountPointsStartAtTheRoot) {
    DriveFixture fixture;
    const auto table = ReadMountTable(fixture.dir.Path("mountinfo"));
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[3].mountPoint, "/media/sd card");
    EXPECT_EQ(table[3].major, 179u);
    // Five of the six rows remain, since tmpfs has no disk behind it. Unlike the drive roots,
    // these include the internal disk and carry no added slash.
    EXPECT_EQ(DiskMountPoints(table),
              (std::vector<std::string>{"/", "/media/stick", "/media/sd card", "/media/ssd",
                                        "/mnt/again"}));
}

}  // namespace
}  // namespace quenzel::platform
