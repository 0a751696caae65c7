// Packs files with jlha's own encoders, for the methods its command line cannot choose.
import java.io.FileOutputStream;
import java.nio.file.Files;
import java.nio.file.Paths;

import jp.gr.java_conf.dangan.util.lha.LhaHeader;
import jp.gr.java_conf.dangan.util.lha.LhaOutputStream;

/*
 * usage: java -cp /usr/share/java/jlha.jar JlhaPack.java ARCHIVE METHOD LEVEL FILE...
 * Each FILE is stored under the relative path given. jlha stores a file that
 * the method would not make smaller as -lh0-, as LHA does.
 */
public class JlhaPack {
	public static void main(String[] args) throws Exception {
		LhaOutputStream out = new LhaOutputStream(new FileOutputStream(args[0]));

		for (int i = 3; i < args.length; i++) {
			LhaHeader h = new LhaHeader(args[i]);

			h.setCompressMethod(args[1]);
			h.setHeaderLevel(Integer.parseInt(args[2]));
			out.putNextEntry(h);
			out.write(Files.readAllBytes(Paths.get(args[i])));
			out.closeEntry();
		}
		out.close();
	}
}
